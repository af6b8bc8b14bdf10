-- Stored procedures of the room authentication database. Like the
-- catalogue's, they run with their definer's rights and use their arguments
-- only as values.

DELIMITER $$

-- Always one row: the room's registration value, 0 when not registered.
CREATE PROCEDURE validasi(IN p_idroom INT)
READS SQL DATA
BEGIN
  SELECT COALESCE((SELECT r.validasi FROM registrasi r WHERE r.idroom = p_idroom), 0)
         AS validasi;
END$$

-- The room's song shares in mapping order.
CREATE PROCEDURE Mapping(IN p_idroom INT)
READS SQL DATA
BEGIN
  SELECT drive, usershare, passwordshare, ipshare, namemapping
    FROM sharelagu WHERE idroom = p_idroom
   ORDER BY urutan, idshare;
END$$

-- Stores the room's new pairing code (six decimal digits). A room without a
-- koneksi row changes nothing.
CREATE PROCEDURE setRamdom(IN p_idroom INT, IN p_kode VARCHAR(1000))
MODIFIES SQL DATA
BEGIN
  -- the length test also rules out a trailing newline, which "$" lets pass
  IF p_kode IS NULL OR CHAR_LENGTH(p_kode) <> 6 OR p_kode NOT REGEXP '^[0-9]{6}$' THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'setRamdom: the code must be six decimal digits';
  END IF;
  UPDATE koneksi SET kode = p_kode, kodewaktu = NOW() WHERE idroom = p_idroom;
END$$

-- The room's command-server port and pairing channel; no row when the room
-- has none.
CREATE PROCEDURE Koneksi(IN p_idroom INT)
READS SQL DATA
BEGIN
  SELECT port, channel FROM koneksi WHERE idroom = p_idroom;
END$$

DELIMITER ;
