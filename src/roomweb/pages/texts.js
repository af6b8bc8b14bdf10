// Every text the pages show, Indonesian first (the venue's language) with English beside it.
// Elements in the HTML name their text with data-t (content), data-t-placeholder,
// data-t-label (aria-label) and data-t-title; code asks t(key, ...args), where {0}, {1}...
// stand for the arguments.

const TEXTS = {
    // both pages
    "lang.switch": { id: "EN", en: "ID" },
    "lang.switch.label": { id: "Ganti bahasa ke English", en: "Switch the language to Indonesian" },
    "status.sent": { id: "Terkirim...", en: "Sent..." },
    "status.done": { id: "{0}: diterima ruangan", en: "{0}: done by the room" },
    "status.doneAnswer": { id: "{0}: diterima ruangan ({1})", en: "{0}: done by the room ({1})" },
    "status.saved": { id: "{0}: tersimpan", en: "{0}: saved" },
    "status.failed": { id: "{0}: {1}", en: "{0}: {1}" },
    "ws.reconnecting": {
        id: "Koneksi terputus, menyambung kembali...",
        en: "Connection lost, reconnecting...",
    },
    "none": { id: "-", en: "-" },

    // errors, by the server's error code
    "err.room-not-answering": { id: "Ruangan tidak menjawab", en: "The room is not answering" },
    "err.wrong-code": {
        id: "Channel atau kode salah. Lihat layar di ruangan.",
        en: "Wrong channel or code. Look at the room's screen.",
    },
    "err.too-many-tries": {
        id: "Terlalu banyak percobaan. Coba lagi dalam {0} detik.",
        en: "Too many tries. Try again in {0} seconds.",
    },
    "err.no-access": {
        id: "Sesi ruangan sudah berakhir. Masukkan kode baru dari layar ruangan.",
        en: "The room's session has ended. Enter the new code from the room's screen.",
    },
    "err.database": {
        id: "Server lagu sedang bermasalah. Coba lagi sebentar lagi.",
        en: "The song server has a problem. Try again in a moment.",
    },
    "err.timeout": {
        id: "Server tidak menjawab. Periksa jaringan lalu coba lagi.",
        en: "The server did not answer. Check the network and try again.",
    },
    "err.network": {
        id: "Tidak terhubung ke server. Periksa jaringan.",
        en: "Cannot reach the server. Check the network.",
    },
    "err.locked": {
        id: "Akun terkunci. Coba lagi dalam {0} detik.",
        en: "The account is locked. Try again in {0} seconds.",
    },
    "err.wrong-password": { id: "Akun atau kata sandi salah.", en: "Wrong account or password." },
    "err.bad-token": {
        id: "Sesi kasir tidak berlaku. Silakan masuk lagi.",
        en: "The cashier session is not valid. Please log in again.",
    },
    "err.logged-out": {
        id: "Sesi kasir berakhir. Silakan masuk lagi.",
        en: "The cashier session has ended. Please log in again.",
    },
    "err.not-yours": {
        id: "Hanya lagu yang Anda tambahkan yang bisa dihapus.",
        en: "Only the songs you added can be removed.",
    },
    "err.nothing-to-resume": { id: "Tidak ada lagu yang dijeda.", en: "No song is paused." },
    "err.no-room": { id: "Ruangan tidak ditemukan.", en: "The room is not found." },
    "err.other": { id: "Gagal ({0})", en: "Failed ({0})" },

    // the guests' page: joining
    "guest.title": { id: "Karaoke - Kontrol Ruangan", en: "Karaoke - Room Control" },
    "join.heading": { id: "Masuk ke ruangan", en: "Join the room" },
    "join.help": {
        id: "Ketik channel dan kode 6 angka yang tampil di layar ruangan, atau pindai kode QR (Scan Me).",
        en: "Type the channel and the 6-digit code the room's screen shows, or scan the QR code (Scan Me).",
    },
    "join.channel": { id: "Channel", en: "Channel" },
    "join.code": { id: "Kode (6 angka)", en: "Code (6 digits)" },
    "join.submit": { id: "Masuk", en: "Join" },
    "join.joining": { id: "Menghubungkan...", en: "Joining..." },
    "join.badChannel": { id: "Isi channel ruangan.", en: "Enter the room's channel." },
    "join.badCode": { id: "Kode harus 6 angka.", en: "The code must be 6 digits." },

    // the guests' page: the room
    "room.down": {
        id: "Ruangan tidak menjawab. Perintah belum bisa dijalankan; kami terus mencoba.",
        en: "The room is not answering. Commands cannot run yet; we keep trying.",
    },
    "room.leave": { id: "Keluar", en: "Leave" },
    "now.heading": { id: "Sedang diputar", en: "Now playing" },
    "now.noSong": { id: "No Song", en: "No Song" },
    "now.progress": { id: "Posisi lagu", en: "Song position" },
    "controls.heading": { id: "Kontrol", en: "Controls" },
    "controls.playback": { id: "Pemutaran", en: "Playback" },
    "act.pause": { id: "Jeda", en: "Pause" },
    "act.resume": { id: "Lanjut", en: "Play" },
    "act.next": { id: "Lagu berikut", en: "Next song" },
    "act.replay": { id: "Ulang", en: "Replay" },
    "act.vocal-on": { id: "Vokal nyala", en: "Vocal on" },
    "act.vocal-off": { id: "Vokal mati", en: "Vocal off" },
    "act.key-down": { id: "Nada -", en: "Key -" },
    "act.key-normal": { id: "Nada 0", en: "Key 0" },
    "act.key-up": { id: "Nada +", en: "Key +" },
    "act.tempo-down": { id: "Tempo -", en: "Tempo -" },
    "act.tempo-normal": { id: "Tempo 0", en: "Tempo 0" },
    "act.tempo-up": { id: "Tempo +", en: "Tempo +" },
    "act.volume": { id: "Volume {0}", en: "Volume {0}" },
    "act.mic": { id: "Mikrofon {0}", en: "Microphone {0}" },
    "act.effect": { id: "Efek {0}", en: "Effect {0}" },
    "act.sing-now": { id: "Nyanyi sekarang: {0}", en: "Sing now: {0}" },
    "act.add": { id: "Tambah: {0}", en: "Add: {0}" },
    "act.remove": { id: "Hapus: {0}", en: "Remove: {0}" },
    "controls.vocal": { id: "Vokal pemandu", en: "Guide vocal" },
    "controls.key": { id: "Nada", en: "Key" },
    "controls.tempo": { id: "Tempo", en: "Tempo" },
    "controls.volume": { id: "Volume", en: "Volume" },
    "controls.mic": { id: "Mikrofon", en: "Microphone" },
    "controls.effect": { id: "Efek suara", en: "Sound effect" },
    "controls.minus": { id: "\u2212", en: "\u2212" },
    "controls.zero": { id: "0", en: "0" },
    "controls.plus": { id: "+", en: "+" },
    "vocal.on": { id: "nyala", en: "on" },
    "vocal.off": { id: "mati", en: "off" },
    "queue.heading": { id: "Antrian lagu", en: "Song queue" },
    "queue.empty": { id: "Antrian kosong. Cari lagu untuk ditambahkan.", en: "The queue is empty. Find a song to add." },
    "queue.mine": { id: "lagu Anda", en: "your song" },
    "queue.remove": { id: "Hapus", en: "Remove" },
    "search.heading": { id: "Cari lagu", en: "Find a song" },
    "search.input": { id: "Judul atau artis", en: "Title or artist" },
    "search.field": { id: "Cari di", en: "Search in" },
    "search.field.title": { id: "Judul", en: "Title" },
    "search.field.artist": { id: "Artis", en: "Artist" },
    "search.mode": { id: "Daftar", en: "List" },
    "search.group": { id: "Golongan", en: "Group" },
    "search.category": { id: "Kategori", en: "Category" },
    "search.all": { id: "Semua", en: "All" },
    "search.more": { id: "Lagu lainnya", en: "More songs" },
    "search.none": { id: "Tidak ada lagu yang cocok.", en: "No song matches." },
    "search.add": { id: "Tambah", en: "Add" },
    "search.sing": { id: "Nyanyi sekarang", en: "Sing now" },
    "mode.0": { id: "Songlist", en: "Songlist" },
    "mode.1": { id: "Hits", en: "Hits" },
    "mode.2": { id: "New", en: "New" },

    // the cashier's console
    "console.title": { id: "Karaoke - Konsol Kasir", en: "Karaoke - Cashier Console" },
    "login.heading": { id: "Masuk kasir", en: "Cashier log-in" },
    "login.account": { id: "Akun", en: "Account" },
    "login.password": { id: "Kata sandi", en: "Password" },
    "login.submit": { id: "Masuk", en: "Log in" },
    "login.missing": { id: "Isi akun dan kata sandi.", en: "Enter the account and the password." },
    "login.checking": { id: "Memeriksa...", en: "Checking..." },
    "board.heading": { id: "Ruangan", en: "Rooms" },
    "board.account": { id: "Kasir: {0}", en: "Cashier: {0}" },
    "board.logout": { id: "Keluar", en: "Log out" },
    "board.empty": { id: "Belum ada ruangan.", en: "No rooms yet." },
    "state.standby": { id: "Standby", en: "Standby" },
    "state.active": { id: "Aktif", en: "Active" },
    "state.playing": { id: "Memutar lagu", en: "Playing" },
    "state.down": { id: "Tidak menjawab", en: "Not answering" },
    "card.user": { id: "Tamu: {0}", en: "Guest: {0}" },
    "card.noSession": { id: "Tidak ada sesi", en: "No session" },
    "card.time": { id: "{0} / {1} menit", en: "{0} / {1} min" },
    "card.timeLabel": { id: "Waktu terpakai", en: "Time used" },
    "card.song": { id: "Lagu: {0}", en: "Song: {0}" },
    "card.contact": { id: "Kontak terakhir: {0}", en: "Last contact: {0}" },
    "card.contactNever": { id: "Kontak terakhir: belum pernah", en: "Last contact: never" },
    "ago.seconds": { id: "{0} detik lalu", en: "{0} s ago" },
    "ago.minutes": { id: "{0} menit lalu", en: "{0} min ago" },
    "ago.hours": { id: "{0} jam lalu", en: "{0} h ago" },
    "card.open": { id: "Buka sesi", en: "Open session" },
    "card.extend": { id: "Tambah waktu", en: "Extend" },
    "card.end": { id: "Akhiri sesi", en: "End session" },
    "card.standby": { id: "Standby", en: "Standby" },
    "card.stop": { id: "Hentikan lagu", en: "Stop the song" },
    "card.message": { id: "Teks berjalan", en: "Running text" },
    "card.cancel": { id: "Batal", en: "Cancel" },
    "card.openUser": { id: "Nama tamu", en: "Guest's name" },
    "card.minutes": { id: "Menit", en: "Minutes" },
    "card.openSubmit": { id: "Buka", en: "Open" },
    "card.extendSubmit": { id: "Tambah", en: "Add" },
    "card.messageText": { id: "Pesan", en: "Message" },
    "card.messageSubmit": { id: "Kirim", en: "Send" },
    "card.endConfirm": { id: "Akhiri sesi {0}? Antrian lagu akan dikosongkan.", en: "End the session of {0}? Its song queue is emptied." },
    "card.endYes": { id: "Ya, akhiri", en: "Yes, end it" },
    "card.badUser": { id: "Isi nama tamu (1-100 huruf).", en: "Enter the guest's name (1-100 characters)." },
    "card.badMinutes": { id: "Menit harus 1 sampai 1440.", en: "Minutes must be 1 to 1440." },
    "card.badMessage": { id: "Isi pesan (1-500 huruf).", en: "Enter a message (1-500 characters)." },
};

const STORAGE_KEY = "roomweb.lang";

function initialLanguage() {
    let stored = null;
    try {
        stored = localStorage.getItem(STORAGE_KEY);
    } catch {
        // storage may be off (private mode): the browser's language decides
    }
    if (stored === "id" || stored === "en") return stored;
    return (navigator.language || "").toLowerCase().startsWith("en") ? "en" : "id";
}

let language = initialLanguage();

export function currentLanguage() {
    return language;
}

export function t(key, ...args) {
    const entry = hasText(key) ? TEXTS[key] : null;
    if (!entry) return key;
    const text = entry[language] ?? entry.id;
    return text.replace(/\{(\d+)\}/g, (_, i) => (args[i] === undefined ? "" : String(args[i])));
}

export function hasText(key) {
    return Object.prototype.hasOwnProperty.call(TEXTS, key);
}

// Fills every element under root that names its text.
export function applyTexts(root = document) {
    document.documentElement.lang = language;
    for (const el of root.querySelectorAll("[data-t]")) el.textContent = t(el.dataset.t);
    for (const el of root.querySelectorAll("[data-t-placeholder]"))
        el.placeholder = t(el.dataset.tPlaceholder);
    for (const el of root.querySelectorAll("[data-t-label]"))
        el.setAttribute("aria-label", t(el.dataset.tLabel));
    for (const el of root.querySelectorAll("[data-t-title]")) el.title = t(el.dataset.tTitle);
}

// Switches between Indonesian and English, remembers the choice and redraws; onChange lets
// a page redraw the texts that its code writes.
export function setUpLanguageSwitch(button, onChange) {
    button.addEventListener("click", () => {
        language = language === "id" ? "en" : "id";
        try {
            localStorage.setItem(STORAGE_KEY, language);
        } catch {
            // not remembered; the switch still works for this page
        }
        applyTexts();
        onChange?.();
    });
}
