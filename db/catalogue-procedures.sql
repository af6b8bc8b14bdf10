-- Stored procedures of the song catalogue database. The room player calls
-- nothing else; they run with the rights of their definer (the account that
-- ran the loader), so the player's account needs only EXECUTE.
--
-- Every argument is used as a value, never as SQL text: no statement is
-- built from arguments.
--
-- A room argument names the room by its namaroom or, failing that, by the
-- computer name of its PC (at start-up the player knows only the latter).

DELIMITER $$

CREATE FUNCTION cari_idroom(p_room VARCHAR(1000))
RETURNS INT
READS SQL DATA
COMMENT 'room id named by namaroom or, failing that, by namapc; NULL when unknown'
BEGIN
  RETURN COALESCE((SELECT idroom FROM room WHERE namaroom = p_room),
                  (SELECT idroom FROM room WHERE namapc = p_room));
END$$

-- The room this PC serves, by its computer name; no row when unknown.
CREATE PROCEDURE Validasi_room(IN p_namapc VARCHAR(1000))
READS SQL DATA
BEGIN
  SELECT idroom FROM room WHERE namapc = p_namapc;
END$$

-- The room's session record; no row when the id is unknown.
CREATE PROCEDURE CekRoom_id(IN p_idroom INT)
READS SQL DATA
BEGIN
  SELECT status, players, jam, durasi, namaroom, `user`
    FROM room WHERE idroom = p_idroom;
END$$

-- Empties the room's playlist (queued and already played entries).
CREATE PROCEDURE DeleteLaguALLPlaylist(IN p_room VARCHAR(1000))
MODIFIES SQL DATA
BEGIN
  DECLARE v_room INT DEFAULT cari_idroom(p_room);
  DELETE FROM playlist WHERE idroom = v_room;
END$$

-- The song of one playlist entry of the room. Selecting the entry takes it
-- out of the queue, so the next ListPlayList starts with the entry after it.
-- No row when the entry is not the room's.
CREATE PROCEDURE SelectLaguFomPlaylist(IN p_idplaylist INT, IN p_room VARCHAR(1000))
MODIFIES SQL DATA
BEGIN
  DECLARE v_room INT DEFAULT cari_idroom(p_room);
  UPDATE playlist SET diputar = NOW()
   WHERE idplaylist = p_idplaylist AND idroom = v_room AND diputar IS NULL;
  SELECT l.path, l.judul, l.artis, l.voc, l.xvoc, l.vol, l.idlagu
    FROM playlist p JOIN lagu l ON l.idlagu = p.idlagu
   WHERE p.idplaylist = p_idplaylist AND p.idroom = v_room;
END$$

-- One song by id; no row when unknown.
CREATE PROCEDURE SelectLagu(IN p_idlagu INT)
READS SQL DATA
BEGIN
  SELECT path, judul, artis, voc, xvoc, vol, idlagu FROM lagu WHERE idlagu = p_idlagu;
END$$

-- The room's queue, head first.
CREATE PROCEDURE ListPlayList(IN p_room VARCHAR(1000))
READS SQL DATA
BEGIN
  DECLARE v_room INT DEFAULT cari_idroom(p_room);
  SELECT l.judul, l.artis, p.idplaylist, p.idlagu
    FROM playlist p JOIN lagu l ON l.idlagu = p.idlagu
   WHERE p.idroom = v_room AND p.diputar IS NULL
   ORDER BY p.urutan, p.idplaylist;
END$$

-- The head of the room's queue, i.e. the song that plays next; no row when
-- the queue is empty.
CREATE PROCEDURE Selectnextsong(IN p_room VARCHAR(1000))
READS SQL DATA
BEGIN
  DECLARE v_room INT DEFAULT cari_idroom(p_room);
  SELECT l.judul, l.artis
    FROM playlist p JOIN lagu l ON l.idlagu = p.idlagu
   WHERE p.idroom = v_room AND p.diputar IS NULL
   ORDER BY p.urutan, p.idplaylist
   LIMIT 1;
END$$

-- Catalogue search.
--   p_kosong   1 when the search box is empty: the patterns are ignored
--   p_golongan group filter, 0 = every group
--   p_kategori category filter, 0 = every category
--   p_mode     0 Songlist (all), 1 Hits, 2 New (newest first),
--              3 Popular (most played first, played songs only), 4 HD;
--              any other mode lists nothing
--   p_judul, p_artis  LIKE patterns matched from the start of the title and
--              the artist ("%" matches any text, "\" escapes); an empty
--              pattern matches everything
--   p_mulai, p_jumlah first row and number of rows (LIMIT)
CREATE PROCEDURE CariJudulArtis(IN p_kosong INT, IN p_golongan INT, IN p_kategori INT,
                                IN p_mode INT, IN p_judul VARCHAR(2000),
                                IN p_artis VARCHAR(2000), IN p_mulai INT, IN p_jumlah INT)
READS SQL DATA
BEGIN
  DECLARE v_semua TINYINT DEFAULT COALESCE(p_kosong, 0) = 1;
  DECLARE v_golongan INT DEFAULT COALESCE(p_golongan, 0);
  DECLARE v_kategori INT DEFAULT COALESCE(p_kategori, 0);
  DECLARE v_judul VARCHAR(2001) DEFAULT CONCAT(COALESCE(p_judul, ''), '%');
  DECLARE v_artis VARCHAR(2001) DEFAULT CONCAT(COALESCE(p_artis, ''), '%');
  DECLARE v_mulai INT DEFAULT GREATEST(COALESCE(p_mulai, 0), 0);
  DECLARE v_jumlah INT DEFAULT GREATEST(COALESCE(p_jumlah, 0), 0);

  IF p_mode IN (0, 1, 4) THEN
    SELECT l.judul, l.artis, l.idlagu
      FROM lagu l
     WHERE (v_golongan = 0 OR l.idgolongan = v_golongan)
       AND (v_kategori = 0 OR l.idkategori = v_kategori)
       AND (v_semua OR (l.judul LIKE v_judul ESCAPE '\\' AND l.artis LIKE v_artis ESCAPE '\\'))
       AND (p_mode = 0 OR (p_mode = 1 AND l.hits = 1) OR (p_mode = 4 AND l.hd = 1))
     ORDER BY l.judul, l.artis, l.idlagu
     LIMIT v_mulai, v_jumlah;
  ELSEIF p_mode = 2 THEN
    SELECT l.judul, l.artis, l.idlagu
      FROM lagu l
     WHERE l.baru = 1
       AND (v_golongan = 0 OR l.idgolongan = v_golongan)
       AND (v_kategori = 0 OR l.idkategori = v_kategori)
       AND (v_semua OR (l.judul LIKE v_judul ESCAPE '\\' AND l.artis LIKE v_artis ESCAPE '\\'))
     ORDER BY l.tglmasuk DESC, l.judul, l.artis, l.idlagu
     LIMIT v_mulai, v_jumlah;
  ELSEIF p_mode = 3 THEN
    SELECT l.judul, l.artis, l.idlagu
      FROM lagu l JOIN popular p ON p.idlagu = l.idlagu
     WHERE p.jumlah > 0
       AND (v_golongan = 0 OR l.idgolongan = v_golongan)
       AND (v_kategori = 0 OR l.idkategori = v_kategori)
       AND (v_semua OR (l.judul LIKE v_judul ESCAPE '\\' AND l.artis LIKE v_artis ESCAPE '\\'))
     ORDER BY p.jumlah DESC, l.judul, l.artis, l.idlagu
     LIMIT v_mulai, v_jumlah;
  ELSE
    -- an unknown mode still answers with the result's shape
    SELECT judul, artis, idlagu FROM lagu WHERE FALSE;
  END IF;
END$$

-- The active running texts of the room and those for every room, by urutan
-- then id. An unknown room gets the texts for every room.
CREATE PROCEDURE RunningText(IN p_room VARCHAR(1000))
READS SQL DATA
BEGIN
  DECLARE v_room INT DEFAULT cari_idroom(p_room);
  SELECT katakata FROM runningtext
   WHERE aktif = 1 AND (idroom IS NULL OR idroom = v_room)
   ORDER BY urutan, idrunning;
END$$

-- Counts one play of the song; an unknown song id changes nothing.
CREATE PROCEDURE SavePopularSong(IN p_idlagu INT)
MODIFIES SQL DATA
BEGIN
  INSERT INTO popular (idlagu, jumlah, terakhir)
  SELECT idlagu, 1, NOW() FROM lagu WHERE idlagu = p_idlagu
  ON DUPLICATE KEY UPDATE popular.jumlah = popular.jumlah + 1, popular.terakhir = NOW();
END$$

DELIMITER ;
