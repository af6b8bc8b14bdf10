-- Stored procedures of the song catalogue for the technician's catalogue tool (roomcatalog):
-- the songs page by page, the volume set from a measured loudness, and new songs.
-- Like the player's, they run with their definer's rights and use their arguments only as
-- values. A change checks its arguments first and signals SQLSTATE 45000 with
-- "<procedure>: <reason>", changing nothing.

DELIMITER $$

-- Up to p_count songs (at most 10000) with an idlagu above p_after, by idlagu, whose title,
-- artist or path holds p_text (ignoring case; an empty text matches every song). A caller
-- reads the whole catalogue page by page, each page after the last id of the one before.
CREATE PROCEDURE ListLaguKatalog(IN p_after INT, IN p_count INT, IN p_text VARCHAR(1000))
READS SQL DATA
BEGIN
  DECLARE v_count INT DEFAULT GREATEST(0, LEAST(COALESCE(p_count, 0), 10000));
  SELECT idlagu, judul, artis, path, voc, xvoc, vol, lufs
    FROM lagu
   WHERE idlagu > COALESCE(p_after, 0)
     AND (COALESCE(p_text, '') = ''
          OR LOCATE(p_text, judul) > 0 OR LOCATE(p_text, artis) > 0 OR LOCATE(p_text, path) > 0)
   ORDER BY idlagu
   LIMIT v_count;
END$$

-- Sets the song's vol (0 to 100) and the loudness it was measured at, in hundredths of a LUFS
-- (-7000 to 0, e.g. -1630 for -16.30 LUFS).
CREATE PROCEDURE SetLoudnessLagu(IN p_idlagu INT, IN p_vol INT, IN p_centilufs INT)
MODIFIES SQL DATA
BEGIN
  IF p_vol IS NULL OR p_vol NOT BETWEEN 0 AND 100 THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'SetLoudnessLagu: the volume must be 0 to 100';
  END IF;
  IF p_centilufs IS NULL OR p_centilufs NOT BETWEEN -7000 AND 0 THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'SetLoudnessLagu: the loudness must be -70 to 0 LUFS';
  END IF;
  UPDATE lagu SET vol = p_vol, lufs = p_centilufs / 100 WHERE idlagu = p_idlagu;
  IF ROW_COUNT() = 0 AND NOT EXISTS (SELECT 1 FROM lagu WHERE idlagu = p_idlagu) THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'SetLoudnessLagu: unknown song';
  END IF;
END$$

-- Adds a song and answers with its idlagu: title (trimmed, 1 to 200 characters), artist (up to
-- 200), path on a share (1 to 255 characters, not named by another song, ignoring case as the
-- shares do), the audio streams with and without the guide vocal (0 to 31), vol (0 to 100) and
-- the measured loudness in hundredths of a LUFS as for SetLoudnessLagu.
CREATE PROCEDURE AddLaguKatalog(IN p_judul VARCHAR(1000), IN p_artis VARCHAR(1000),
                                IN p_path VARCHAR(1000), IN p_voc INT, IN p_xvoc INT,
                                IN p_vol INT, IN p_centilufs INT)
MODIFIES SQL DATA
BEGIN
  DECLARE v_judul VARCHAR(1000) DEFAULT TRIM(COALESCE(p_judul, ''));
  DECLARE v_artis VARCHAR(1000) DEFAULT TRIM(COALESCE(p_artis, ''));
  DECLARE EXIT HANDLER FOR SQLEXCEPTION BEGIN ROLLBACK; RESIGNAL; END;
  IF CHAR_LENGTH(v_judul) NOT BETWEEN 1 AND 200 THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'AddLaguKatalog: the title must be 1 to 200 characters';
  END IF;
  IF CHAR_LENGTH(v_artis) > 200 THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'AddLaguKatalog: the artist must be at most 200 characters';
  END IF;
  IF CHAR_LENGTH(COALESCE(p_path, '')) NOT BETWEEN 1 AND 255 THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'AddLaguKatalog: the path must be 1 to 255 characters';
  END IF;
  IF p_voc IS NULL OR p_xvoc IS NULL OR p_voc NOT BETWEEN 0 AND 31 OR p_xvoc NOT BETWEEN 0 AND 31 THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'AddLaguKatalog: the streams must be 0 to 31';
  END IF;
  IF p_vol IS NULL OR p_vol NOT BETWEEN 0 AND 100 THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'AddLaguKatalog: the volume must be 0 to 100';
  END IF;
  IF p_centilufs IS NULL OR p_centilufs NOT BETWEEN -7000 AND 0 THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'AddLaguKatalog: the loudness must be -70 to 0 LUFS';
  END IF;
  START TRANSACTION;
  IF EXISTS (SELECT 1 FROM lagu WHERE path = p_path FOR UPDATE) THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'AddLaguKatalog: a song has this path already';
  END IF;
  INSERT INTO lagu (judul, artis, path, voc, xvoc, vol, lufs)
    VALUES (v_judul, v_artis, p_path, p_voc, p_xvoc, p_vol, p_centilufs / 100);
  SELECT LAST_INSERT_ID() AS idlagu;
  COMMIT;
END$$

DELIMITER ;
