-- Tables of the song catalogue database (rooms, sessions, songs, playlists,
-- play counts, running texts). The loader runs this after USE of the
-- catalogue, whose name the venue chooses.

-- Catalogue groups (e.g. by language); the player's group filter is an id
-- from here, 0 meaning every group.
CREATE TABLE golongan (
  idgolongan INT NOT NULL PRIMARY KEY CHECK (idgolongan > 0),
  nama       VARCHAR(100) NOT NULL
) ENGINE=InnoDB;

-- Catalogue categories (e.g. by genre); the category filter works like the
-- group filter.
CREATE TABLE kategori (
  idkategori INT NOT NULL PRIMARY KEY CHECK (idkategori > 0),
  nama       VARCHAR(100) NOT NULL
) ENGINE=InnoDB;

CREATE TABLE lagu (
  idlagu     INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  judul      VARCHAR(200) NOT NULL,
  artis      VARCHAR(200) NOT NULL DEFAULT '',
  -- relative to the root of a song share, Windows style: POP\0001.mpg
  path       VARCHAR(255) NOT NULL,
  voc        INT NOT NULL DEFAULT 1,   -- audio stream with the guide vocal
  xvoc       INT NOT NULL DEFAULT 0,   -- audio stream without it
  vol        INT NOT NULL DEFAULT 100, -- playback volume, 0 to 100
  -- integrated loudness of the stream without the guide vocal (LUFS) that vol was last set
  -- from by roomcatalog; NULL: not measured
  lufs       DECIMAL(5,2) NULL,
  idgolongan INT NULL,
  idkategori INT NULL,
  hits       TINYINT(1) NOT NULL DEFAULT 0, -- listed in mode "Hits"
  baru       TINYINT(1) NOT NULL DEFAULT 0, -- listed in mode "New"
  hd         TINYINT(1) NOT NULL DEFAULT 0, -- listed in mode "HD"
  tglmasuk   DATE NOT NULL DEFAULT (CURRENT_DATE), -- orders mode "New"
  KEY lagu_judul (judul, artis),
  KEY lagu_artis (artis, judul),
  KEY lagu_baru (baru, tglmasuk),
  CONSTRAINT lagu_golongan FOREIGN KEY (idgolongan) REFERENCES golongan (idgolongan),
  CONSTRAINT lagu_kategori FOREIGN KEY (idkategori) REFERENCES kategori (idkategori)
) ENGINE=InnoDB;

-- One row per room. namapc is the computer name of the room PC; the room's
-- session state is written by the cashier or the venue's system.
CREATE TABLE room (
  idroom   INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  namaroom VARCHAR(100) NOT NULL,
  namapc   VARCHAR(100) NULL,
  status   INT NOT NULL DEFAULT 0,   -- 1 the room is active
  players  INT NOT NULL DEFAULT 0,   -- 1 the room's players are active
  jam      DATETIME NULL,            -- start of the current session
  durasi   INT NOT NULL DEFAULT 0,   -- booked duration, shown only
  `user`   VARCHAR(100) NOT NULL DEFAULT '',
  UNIQUE KEY room_nama (namaroom),
  UNIQUE KEY room_pc (namapc)
) ENGINE=InnoDB;

-- The rooms' queues. An entry leaves the queue when it is selected for
-- playing (diputar set); emptying the playlist deletes the room's rows.
-- The queue runs by urutan, then by idplaylist, so plain inserts are FIFO.
CREATE TABLE playlist (
  idplaylist INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  idroom     INT NOT NULL,
  idlagu     INT NOT NULL,
  urutan     INT NOT NULL DEFAULT 0,
  ditambah   DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
  diputar    DATETIME NULL,
  KEY playlist_antrian (idroom, diputar, urutan, idplaylist),
  CONSTRAINT playlist_room FOREIGN KEY (idroom) REFERENCES room (idroom) ON DELETE CASCADE,
  CONSTRAINT playlist_lagu FOREIGN KEY (idlagu) REFERENCES lagu (idlagu) ON DELETE CASCADE
) ENGINE=InnoDB;

-- Play counts for mode "Popular".
CREATE TABLE popular (
  idlagu   INT NOT NULL PRIMARY KEY,
  jumlah   INT NOT NULL DEFAULT 0,
  terakhir DATETIME NULL,
  KEY popular_jumlah (jumlah),
  CONSTRAINT popular_lagu FOREIGN KEY (idlagu) REFERENCES lagu (idlagu) ON DELETE CASCADE
) ENGINE=InnoDB;

-- Running-text messages; idroom NULL shows the text in every room.
CREATE TABLE runningtext (
  idrunning INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  idroom    INT NULL,
  katakata  VARCHAR(500) NOT NULL,
  urutan    INT NOT NULL DEFAULT 0,
  aktif     TINYINT(1) NOT NULL DEFAULT 1,
  KEY runningtext_room (idroom),
  CONSTRAINT runningtext_room FOREIGN KEY (idroom) REFERENCES room (idroom) ON DELETE CASCADE
) ENGINE=InnoDB;
