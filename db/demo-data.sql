-- Demo venue: a small catalogue, four rooms and their authentication data.
-- The loader runs this after USE of the catalogue and sets @demo_pc to the
-- computer name of the PC that plays room 1.

INSERT INTO golongan (idgolongan, nama) VALUES
  (1, 'INDONESIA'), (2, 'BARAT'), (3, 'MANDARIN'), (4, 'DAERAH');

INSERT INTO kategori (idkategori, nama) VALUES
  (1, 'POP'), (2, 'ROCK'), (3, 'BALLAD'), (4, 'DANGDUT');

-- Paths are relative to a share root; the folder follows the category.
-- Stream 1 carries the guide vocal, stream 0 the instrumental.
INSERT INTO lagu (idlagu, judul, artis, path, voc, xvoc, vol, idgolongan, idkategori,
                  hits, baru, hd, tglmasuk) VALUES
  ( 1, 'Bintang Senja',            'Nada Biru',        'POP\\0001.mpg',     1, 0, 90, 1, 1, 1, 0, 0, '2024-02-01'),
  ( 2, 'Rindu Yang Tertunda',      'Kirana',           'POP\\0002.mpg',     1, 0, 85, 1, 1, 0, 0, 0, '2024-02-01'),
  ( 3, '100% Cinta',               'Duo Pelangi',      'POP\\0003.mpg',     1, 0, 95, 1, 1, 1, 0, 0, '2024-02-03'),
  ( 4, 'Don''t Stop The Night',    'The Lanterns',     'ROCK\\0004.mpg',    1, 0, 80, 2, 2, 0, 0, 1, '2024-02-03'),
  ( 5, 'Rock N Roll Malam Minggu', 'Gerhana',          'ROCK\\0005.mpg',    1, 0, 85, 1, 2, 1, 0, 0, '2024-02-05'),
  ( 6, 'Jalan Pulang',             'Nada Biru',        'BALLAD\\0006.mpg',  1, 0, 90, 1, 3, 0, 0, 0, '2024-02-05'),
  ( 7, 'Kopi Pagi',                'Senandung',        'POP\\0007.mpg',     1, 0, 90, 1, 1, 0, 1, 0, CURRENT_DATE - INTERVAL 3 DAY),
  ( 8, 'Langit Jingga',            'Kirana',           'BALLAD\\0008.mpg',  1, 0, 85, 1, 3, 0, 0, 1, '2024-03-01'),
  ( 9, 'Midnight Highway',         'Silver Coast',     'ROCK\\0009.mpg',    1, 0, 80, 2, 2, 1, 0, 1, '2024-03-01'),
  (10, 'Paper Boats',              'Juniper Lane',     'POP\\0010.mpg',     1, 0, 90, 2, 1, 0, 0, 0, '2024-03-04'),
  (11, 'Goyang Sampai Pagi',       'Mira Ayu',         'DANGDUT\\0011.mpg', 1, 0,100, 1, 4, 1, 0, 0, '2024-03-04'),
  (12, 'Kembang Desa',             'Mira Ayu',         'DANGDUT\\0012.mpg', 1, 0, 95, 4, 4, 0, 0, 0, '2024-03-10'),
  (13, 'Yue Guang Xia',            'Lin Wei',          'BALLAD\\0013.mpg',  1, 0, 85, 3, 3, 0, 0, 0, '2024-03-10'),
  (14, 'Hai Bian De Feng',         'Lin Wei',          'POP\\0014.mpg',     1, 0, 85, 3, 1, 0, 0, 1, '2024-04-02'),
  (15, 'Summer Rain',              'Juniper Lane',     'POP\\0015.mpg',     1, 0, 90, 2, 1, 0, 1, 0, CURRENT_DATE - INTERVAL 10 DAY),
  (16, 'Satu Hati',                'Duo Pelangi',      'POP\\0016.mpg',     1, 0, 90, 1, 1, 0, 0, 0, '2024-04-02'),
  (17, 'Api Dan Air',              'Gerhana',          'ROCK\\0017.mpg',    1, 0, 80, 1, 2, 0, 0, 1, '2024-04-15'),
  (18, 'Tanah Air Kita',           'Paduan Nusantara', 'BALLAD\\0018.mpg',  1, 0, 90, 1, 3, 0, 0, 0, '2024-04-15'),
  (19, 'Under Neon Lights',        'Silver Coast',     'POP\\0019.mpg',     1, 0, 85, 2, 1, 0, 1, 1, CURRENT_DATE - INTERVAL 1 DAY),
  (20, 'Cinta 50:50',              'Kirana & Bayu',    'POP\\0020.mpg',     1, 0, 90, 1, 1, 0, 0, 0, '2024-05-01'),
  (21, 'Jalan Kenangan Kita',      'Senandung',        'BALLAD\\0021.mpg',  1, 0, 90, 1, 3, 0, 0, 0, '2024-05-01'),
  (22, 'Electric Heart',           'The Lanterns',     'ROCK\\0022.mpg',    1, 0, 80, 2, 2, 1, 0, 0, '2024-05-20'),
  (23, 'Lagu_Rahasia',             'Anonim',           'POP\\0023.mpg',     1, 0, 90, 1, 1, 0, 0, 0, '2024-05-20'),
  (24, 'Dangdut Koplo Ria',        'Bang Rio',         'DANGDUT\\0024.mpg', 1, 0,100, 1, 4, 0, 1, 0, CURRENT_DATE - INTERVAL 5 DAY),
  (25, 'Ombak Selatan',            'Bang Rio',         'DANGDUT\\0025.mpg', 1, 0, 95, 4, 4, 0, 0, 0, '2024-06-01'),
  (26, 'Ni Hao Peng You',          'Chen Jia',         'POP\\0026.mpg',     1, 0, 85, 3, 1, 0, 1, 0, CURRENT_DATE - INTERVAL 20 DAY),
  (27, 'Golden Hour',              'Juniper Lane',     'BALLAD\\0027.mpg',  1, 0, 85, 2, 3, 0, 0, 1, '2024-06-01'),
  (28, 'Senja Di Pelabuhan',       'Nada Biru',        'BALLAD\\0028.mpg',  1, 0, 90, 1, 3, 0, 0, 0, '2024-06-18'),
  (29, 'Café Di Sudut Kota',       'Kirana',           'POP\\0029.mpg',     1, 0, 90, 1, 1, 0, 0, 0, '2024-06-18'),
  (30, 'Hujan Di Bulan Mei',       'Senandung',        'BALLAD\\0030.mpg',  1, 0, 90, 1, 3, 0, 0, 0, '2024-07-07'),
  (31, 'Stone & Steel',            'Gerhana',          'ROCK\\0031.mpg',    1, 0, 80, 1, 2, 1, 0, 0, '2024-07-07'),
  (32, 'Rasa Rindu Kampung',       'Paduan Nusantara', 'POP\\0032.mpg',     1, 0, 90, 4, 1, 0, 0, 0, '2024-08-01'),
  (33, 'Bulan Di Atas Danau',      'Chen Jia',         'BALLAD\\0033.mpg',  1, 0, 85, 3, 3, 0, 0, 0, '2024-08-01'),
  (34, 'Night Drive',              'Silver Coast',     'ROCK\\0034.mpg',    1, 0, 80, 2, 2, 0, 1, 1, CURRENT_DATE - INTERVAL 7 DAY),
  (35, 'Pulang Kampung',           'Bang Rio',         'DANGDUT\\0035.mpg', 1, 0,100, 4, 4, 0, 0, 0, '2024-08-20'),
  (36, 'Terima Kasih Cinta',       'Duo Pelangi',      'BALLAD\\0036.mpg',  1, 0, 90, 1, 3, 1, 0, 0, '2024-08-20');

INSERT INTO popular (idlagu, jumlah, terakhir) VALUES
  (3, 42, NOW()), (1, 35, NOW()), (11, 28, NOW()), (9, 20, NOW()),
  (5, 15, NOW()), (22, 9, NOW()), (36, 4, NOW()), (16, 1, NOW());

-- Room 1 is this PC's room, in session; room 3 is not registered.
INSERT INTO room (idroom, namaroom, namapc, status, players, jam, durasi, `user`) VALUES
  (1, 'ROOM 01', @demo_pc,       1, 1, NOW() - INTERVAL 25 MINUTE, 30, 'BUDI'),
  (2, 'ROOM 02', 'demo-room-02', 1, 1, NOW() - INTERVAL 70 MINUTE, 180, 'SARI'),
  (3, 'ROOM 03', 'demo-room-03', 0, 0, NULL, 0, ''),
  (4, 'VIP 04',  NULL,           0, 0, NULL, 0, '');

INSERT INTO playlist (idroom, idlagu) VALUES
  (1, 3), (1, 9), (1, 11), (1, 29),
  (2, 4), (2, 22);

INSERT INTO runningtext (idroom, katakata, urutan, aktif) VALUES
  (NULL, 'Selamat datang di Room Player Karaoke', 1, 1),
  (NULL, 'Pesan makanan dan minuman lewat tablet di meja Anda', 2, 1),
  (1,    'Selamat ulang tahun, BUDI!', 3, 1),
  (2,    'ROOM 02: happy hour sampai pukul 19.00', 3, 1),
  (NULL, 'Promo bulan lalu (tidak tampil)', 4, 0);

INSERT INTO authentification.registrasi (idroom, validasi, keterangan) VALUES
  (1, 1, 'demo'), (2, 1, 'demo'), (3, 0, 'belum terdaftar');

INSERT INTO authentification.sharelagu
  (idroom, urutan, drive, usershare, passwordshare, ipshare, namemapping) VALUES
  (1, 1, 'L', 'karaoke', 'karaoke-demo', '127.0.0.1', 'LAGU1'),
  (1, 2, 'M', 'karaoke', 'karaoke-demo', '127.0.0.1', 'LAGU2'),
  (2, 1, 'L', 'karaoke', 'karaoke-demo', '127.0.0.1', 'LAGU1');

INSERT INTO authentification.koneksi (idroom, port, channel) VALUES
  (1, 52001, '0101'), (2, 52002, '0202'), (3, 52003, '0303');
