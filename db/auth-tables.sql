-- Tables of the room authentication database "authentification": room
-- registration, the song shares each room maps, and the pairing data of the
-- room's command server. Room ids are those of the catalogue's room table.

-- A room may run when it has a row here with validasi other than 0.
CREATE TABLE registrasi (
  idroom     INT NOT NULL PRIMARY KEY,
  validasi   INT NOT NULL DEFAULT 0,
  tanggal    DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
  keterangan VARCHAR(200) NOT NULL DEFAULT ''
) ENGINE=InnoDB;

-- The file-server shares that hold the song files, per room. The room PC
-- maps them to the drive letters in the order urutan, then idshare, and looks
-- for a song on the drives in that order.
CREATE TABLE sharelagu (
  idshare       INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  idroom        INT NOT NULL,
  urutan        INT NOT NULL DEFAULT 0,
  drive         CHAR(1) NOT NULL CHECK (drive REGEXP '^[A-Za-z]$'),
  usershare     VARCHAR(100) NOT NULL DEFAULT '',
  passwordshare VARCHAR(200) NOT NULL DEFAULT '',
  ipshare       VARCHAR(255) NOT NULL,  -- host of the file server
  namemapping   VARCHAR(255) NOT NULL,  -- share name on that host
  KEY sharelagu_room (idroom, urutan, idshare)
) ENGINE=InnoDB;

-- The room's command-server port and the channel guests pair with, plus the
-- latest pairing code the room PC handed in.
CREATE TABLE koneksi (
  idroom    INT NOT NULL PRIMARY KEY,
  port      INT NOT NULL CHECK (port BETWEEN 1 AND 65535),
  channel   VARCHAR(20) NOT NULL,
  kode      CHAR(6) NULL,
  kodewaktu DATETIME NULL,
  UNIQUE KEY koneksi_channel (channel)
) ENGINE=InnoDB;
