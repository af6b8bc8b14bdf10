-- Stored procedures of the song catalogue for the venue's controllers (the web controller, a
-- cashier's system): the rooms' state, pairing by channel and code, the queue, the sessions,
-- the search's filters and the rooms' running texts.
-- Like the player's, they run with their definer's rights and use their arguments only as
-- values.
--
-- A room is named by its id here, never by a text, so that no name can stand for another room.
-- Lookups answer with no row when nothing matches; every change checks its arguments first and
-- signals SQLSTATE 45000 with "<procedure>: <reason>" for an unknown room, song or entry or a
-- value out of range, changing nothing. A change locks the room's row before it reads, so two
-- controllers acting on one room at once run one after the other, and a change of two tables
-- is one transaction.

DELIMITER $$

-- Every room with its session and its command port and channel (NULL without a koneksi row).
-- The pairing code is not listed.
CREATE PROCEDURE ListRoom()
READS SQL DATA
BEGIN
  SELECT r.idroom, r.namaroom, r.namapc, r.status, r.players, r.`user`, r.jam, r.durasi,
         k.port, k.channel
    FROM room r LEFT JOIN authentification.koneksi k ON k.idroom = r.idroom
   ORDER BY r.idroom;
END$$

-- The room that shows this channel; no row when none does.
CREATE PROCEDURE CariChannel(IN p_channel VARCHAR(1000))
READS SQL DATA
BEGIN
  SELECT r.idroom, r.namaroom, r.status, r.players, k.port, k.channel
    FROM authentification.koneksi k JOIN room r ON r.idroom = k.idroom
   WHERE k.channel = p_channel;
END$$

-- The room that shows this channel, when its latest pairing code is this code; no row when the
-- channel is unknown, the code differs or the room has stored none yet.
CREATE PROCEDURE CekKodeChannel(IN p_channel VARCHAR(1000), IN p_kode VARCHAR(1000))
READS SQL DATA
BEGIN
  -- the length test also rules out a trailing newline, which "$" lets pass
  IF p_kode IS NULL OR CHAR_LENGTH(p_kode) <> 6 OR p_kode NOT REGEXP '^[0-9]{6}$' THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'CekKodeChannel: the code must be six decimal digits';
  END IF;
  SELECT r.idroom, r.namaroom, r.status, r.players, k.port, k.channel
    FROM authentification.koneksi k JOIN room r ON r.idroom = k.idroom
   WHERE k.channel = p_channel AND k.kode = p_kode;
END$$

-- Locks the room's row for the caller's transaction, so that changes to one room run one after
-- the other; p_active tells whether the room is in session (status and players 1). An unknown
-- room is refused in the caller's name.
CREATE PROCEDURE kunci_room(IN p_procedure VARCHAR(64), IN p_idroom INT, OUT p_active INT)
MODIFIES SQL DATA
BEGIN
  DECLARE v_rooms INT;
  DECLARE v_message VARCHAR(128);
  SELECT COUNT(*), COALESCE(MAX(status = 1 AND players = 1), 0) INTO v_rooms, p_active
    FROM room WHERE idroom = p_idroom FOR UPDATE;
  IF v_rooms = 0 THEN
    SET v_message = CONCAT(p_procedure, ': unknown room');
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = v_message;
  END IF;
END$$

-- Queues the song at the end of the room's queue and answers with the entry's idplaylist. The
-- room must be in session (status and players 1): a room on standby takes no songs, so none
-- wait there for the next session's guests.
CREATE PROCEDURE AddLaguPlaylist(IN p_idroom INT, IN p_idlagu INT)
MODIFIES SQL DATA
BEGIN
  DECLARE v_active INT;
  DECLARE v_entry INT;
  DECLARE EXIT HANDLER FOR SQLEXCEPTION BEGIN ROLLBACK; RESIGNAL; END;

  START TRANSACTION;
  CALL kunci_room('AddLaguPlaylist', p_idroom, v_active);
  IF NOT v_active THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'AddLaguPlaylist: the room is not in session';
  END IF;
  IF NOT EXISTS (SELECT 1 FROM lagu WHERE idlagu = p_idlagu) THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'AddLaguPlaylist: unknown song';
  END IF;
  -- urutan 0 queues it after every entry, also after entries moved up (urutan below 0)
  INSERT INTO playlist (idroom, idlagu, urutan) VALUES (p_idroom, p_idlagu, 0);
  SET v_entry = LAST_INSERT_ID();
  COMMIT;
  SELECT v_entry AS idplaylist;
END$$

-- Takes a queued entry out of the room's queue. An entry already selected for playing is no
-- longer queued and counts as unknown.
CREATE PROCEDURE DeleteLaguPlaylist(IN p_idroom INT, IN p_idplaylist INT)
MODIFIES SQL DATA
BEGIN
  DECLARE v_active INT;
  DECLARE EXIT HANDLER FOR SQLEXCEPTION BEGIN ROLLBACK; RESIGNAL; END;

  START TRANSACTION;
  CALL kunci_room('DeleteLaguPlaylist', p_idroom, v_active);
  DELETE FROM playlist
   WHERE idplaylist = p_idplaylist AND idroom = p_idroom AND diputar IS NULL;
  IF ROW_COUNT() = 0 THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'DeleteLaguPlaylist: unknown entry';
  END IF;
  COMMIT;
END$$

-- Moves a queued entry one place towards the head; the head stays where it is. The room's
-- queued entries are numbered again with urutan -n .. -1 in their new order, so entries queued
-- later (urutan 0) still come after them in the order they came.
CREATE PROCEDURE UpLaguPlaylist(IN p_idroom INT, IN p_idplaylist INT)
MODIFIES SQL DATA
BEGIN
  DECLARE v_active INT;
  DECLARE v_count INT;
  DECLARE v_place INT;
  DECLARE EXIT HANDLER FOR SQLEXCEPTION BEGIN ROLLBACK; RESIGNAL; END;

  START TRANSACTION;
  CALL kunci_room('UpLaguPlaylist', p_idroom, v_active);
  SELECT COUNT(*) INTO v_count FROM playlist
   WHERE idroom = p_idroom AND diputar IS NULL FOR UPDATE;
  SELECT MAX(q.place) INTO v_place
    FROM (SELECT idplaylist, ROW_NUMBER() OVER (ORDER BY urutan, idplaylist) AS place
            FROM playlist WHERE idroom = p_idroom AND diputar IS NULL) q
   WHERE q.idplaylist = p_idplaylist;
  IF v_place IS NULL THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'UpLaguPlaylist: unknown entry';
  END IF;
  IF v_place > 1 THEN
    UPDATE playlist p
      JOIN (SELECT idplaylist, ROW_NUMBER() OVER (ORDER BY urutan, idplaylist) AS place
              FROM playlist WHERE idroom = p_idroom AND diputar IS NULL) q
        ON q.idplaylist = p.idplaylist
       SET p.urutan = CASE q.place WHEN v_place THEN v_place - 1
                                   WHEN v_place - 1 THEN v_place
                                   ELSE q.place END - v_count - 1;
  END IF;
  COMMIT;
END$$

-- Checks the booked minutes of a session or of an extension: 1 to 1440 (a day).
CREATE PROCEDURE cek_menit(IN p_procedure VARCHAR(64), IN p_menit INT)
NO SQL
BEGIN
  DECLARE v_message VARCHAR(128);
  IF p_menit IS NULL OR p_menit NOT BETWEEN 1 AND 1440 THEN
    SET v_message = CONCAT(p_procedure, ': the minutes must be 1 to 1440');
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = v_message;
  END IF;
END$$

-- Opens a session: the room and its players active, started now, for this user and these
-- booked minutes, with an empty queue. The room's "GO#" and its session monitor read it
-- through CekRoom_id. A room in session already is refused; a room whose record says status 1
-- and players 0 is not in session and opens. Answers with the record as CekRoom_id gives it.
CREATE PROCEDURE BukaSesi(IN p_idroom INT, IN p_user VARCHAR(1000), IN p_durasi INT)
MODIFIES SQL DATA
BEGIN
  DECLARE v_user VARCHAR(1000) DEFAULT TRIM(p_user);
  DECLARE v_active INT;
  DECLARE EXIT HANDLER FOR SQLEXCEPTION BEGIN ROLLBACK; RESIGNAL; END;

  -- the user is shown on the room's screen: one line of at most the column's length
  IF v_user IS NULL OR CHAR_LENGTH(v_user) NOT BETWEEN 1 AND 100
     OR v_user REGEXP '[[:cntrl:]]' THEN
    SIGNAL SQLSTATE '45000'
      SET MESSAGE_TEXT = 'BukaSesi: the user must be 1 to 100 characters, without control characters';
  END IF;
  CALL cek_menit('BukaSesi', p_durasi);

  START TRANSACTION;
  CALL kunci_room('BukaSesi', p_idroom, v_active);
  IF v_active THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'BukaSesi: the room is in session already';
  END IF;
  -- entries left from before (a room that was off when its last session ended) are not the
  -- new guests'
  DELETE FROM playlist WHERE idroom = p_idroom;
  UPDATE room SET status = 1, players = 1, jam = NOW(), durasi = p_durasi, `user` = v_user
   WHERE idroom = p_idroom;
  COMMIT;
  CALL CekRoom_id(p_idroom);
END$$

-- Adds minutes to the booked time of the room's session. The room must be in session, and the
-- booked time stays within 1440 minutes. Answers with the record as CekRoom_id gives it.
CREATE PROCEDURE TambahSesi(IN p_idroom INT, IN p_menit INT)
MODIFIES SQL DATA
BEGIN
  DECLARE v_active INT;
  DECLARE v_durasi INT;
  DECLARE EXIT HANDLER FOR SQLEXCEPTION BEGIN ROLLBACK; RESIGNAL; END;

  CALL cek_menit('TambahSesi', p_menit);
  START TRANSACTION;
  CALL kunci_room('TambahSesi', p_idroom, v_active);
  SELECT durasi INTO v_durasi FROM room WHERE idroom = p_idroom;
  IF NOT v_active THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'TambahSesi: the room is not in session';
  END IF;
  IF v_durasi + p_menit > 1440 THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'TambahSesi: the booked time would pass 1440 minutes';
  END IF;
  UPDATE room SET durasi = durasi + p_menit WHERE idroom = p_idroom;
  COMMIT;
  CALL CekRoom_id(p_idroom);
END$$

-- Ends the room's session as its end by time does (status and players 0; jam, durasi and user
-- stay as the record of the last session) and empties the room's playlist, which a room put on
-- standby by "GI#" would not do itself. A room not in session ends again without complaint, so
-- an end that crosses the end by time is no error. Answers with the record as CekRoom_id gives
-- it.
CREATE PROCEDURE AkhiriSesi(IN p_idroom INT)
MODIFIES SQL DATA
BEGIN
  DECLARE v_active INT;
  DECLARE EXIT HANDLER FOR SQLEXCEPTION BEGIN ROLLBACK; RESIGNAL; END;

  START TRANSACTION;
  CALL kunci_room('AkhiriSesi', p_idroom, v_active);
  UPDATE room SET status = 0, players = 0 WHERE idroom = p_idroom;
  DELETE FROM playlist WHERE idroom = p_idroom;
  COMMIT;
  CALL CekRoom_id(p_idroom);
END$$

-- The catalogue's groups and categories, for the search's filters, by name.
CREATE PROCEDURE ListGolongan()
READS SQL DATA
BEGIN
  SELECT idgolongan, nama FROM golongan ORDER BY nama, idgolongan;
END$$

CREATE PROCEDURE ListKategori()
READS SQL DATA
BEGIN
  SELECT idkategori, nama FROM kategori ORDER BY nama, idkategori;
END$$

-- Adds an active running text for this room alone, after every text the room shows now (its
-- own and those for every room), and answers with its idrunning. The room reads its texts
-- afresh at the start of each cycle of its running-text band, so the text shows from the next
-- cycle on. The text, trimmed of spaces, is one line of 1 to 500 characters (the column's
-- length); it is taken as TEXT so that any longer one is refused in the same way.
CREATE PROCEDURE KirimRunningText(IN p_idroom INT, IN p_text TEXT)
MODIFIES SQL DATA
BEGIN
  DECLARE v_text TEXT DEFAULT TRIM(p_text);
  DECLARE v_active INT;
  DECLARE v_id INT;
  DECLARE EXIT HANDLER FOR SQLEXCEPTION BEGIN ROLLBACK; RESIGNAL; END;

  IF v_text IS NULL OR CHAR_LENGTH(v_text) NOT BETWEEN 1 AND 500 THEN
    SIGNAL SQLSTATE '45000'
      SET MESSAGE_TEXT = 'KirimRunningText: the text must be 1 to 500 characters';
  END IF;
  IF v_text REGEXP '[[:cntrl:]]' THEN
    SIGNAL SQLSTATE '45000'
      SET MESSAGE_TEXT = 'KirimRunningText: the text must not hold control characters';
  END IF;

  START TRANSACTION;
  CALL kunci_room('KirimRunningText', p_idroom, v_active);
  INSERT INTO runningtext (idroom, katakata, urutan, aktif)
  SELECT p_idroom, v_text, COALESCE(MAX(urutan), 0) + 1, 1
    FROM runningtext WHERE idroom = p_idroom OR idroom IS NULL;
  SET v_id = LAST_INSERT_ID();
  COMMIT;
  SELECT v_id AS idrunning;
END$$

DELIMITER ;
