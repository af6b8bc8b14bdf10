// The guests' page: joins a room with the channel and the code that the room's screen shows,
// then follows the room over the live link and sends the guest's actions.
import { t, applyTexts, setUpLanguageSwitch } from "./texts.js";
import { client, request, LiveSocket } from "./api.js";
import { track, errorText, formatClock, shown, element, showStatus } from "./ui.js";

const $ = (id) => document.getElementById(id);
const SEARCH_PAGE_SIZE = 30;
const SEARCH_DELAY_MS = 150;

let access = null; // { channel, token, api, live }
let lastRoom = null;
let lastQueue = [];
const removing = new Set(); // queue entries whose removal is out

const storageKey = (channel) => `roomweb.guest.${channel}`;
const roomPath = (channel) => `/r/${encodeURIComponent(channel)}`;

function channelFromPath() {
    const match = location.pathname.match(/^\/r\/([^/]+)\/?$/);
    if (!match) return "";
    try {
        return decodeURIComponent(match[1]);
    } catch {
        return "";
    }
}

function readToken(channel) {
    try {
        return sessionStorage.getItem(storageKey(channel));
    } catch {
        return null;
    }
}

function keepToken(channel, token) {
    try {
        if (token) sessionStorage.setItem(storageKey(channel), token);
        else sessionStorage.removeItem(storageKey(channel));
    } catch {
        // without storage the guest joins again after a reload
    }
}

// The outcome of an action stays a few seconds (an error longer), then leaves the foot of the
// screen, unless a later action wrote it meanwhile.
let statusTimer = null;

function settleStatus(ok) {
    const status = $("action-status");
    const shownText = status.textContent;
    clearTimeout(statusTimer);
    statusTimer = setTimeout(() => {
        if (status.textContent === shownText) showStatus(status, "\u00a0", "");
    }, ok ? 5000 : 12000);
}

// ---- joining -------------------------------------------------------------------------

let joinLockTimer = null;

function showJoinError(text) {
    $("join-error").textContent = text;
    $("join-error").hidden = !text;
}

function lockJoin(seconds) {
    clearInterval(joinLockTimer);
    let left = Math.max(1, Math.ceil(seconds));
    const submit = $("join-submit");
    submit.disabled = true;
    showJoinError(t("err.too-many-tries", left));
    joinLockTimer = setInterval(() => {
        left -= 1;
        if (left > 0) {
            showJoinError(t("err.too-many-tries", left));
            return;
        }
        clearInterval(joinLockTimer);
        submit.disabled = false;
        showJoinError("");
    }, 1000);
}

async function join(channel, code) {
    channel = channel.trim();
    if (!channel) return showJoinError(t("join.badChannel"));
    if (!/^[0-9]{6}$/.test(code)) return showJoinError(t("join.badCode"));
    const submit = $("join-submit");
    submit.disabled = true;
    submit.setAttribute("aria-busy", "true");
    submit.textContent = t("join.joining");
    showJoinError("");
    let locked = false;
    try {
        const answer = await request("POST", "/api/guest/join", { body: { channel, code } });
        const joined = answer.room?.channel || channel;
        keepToken(joined, answer.token);
        history.replaceState(null, "", roomPath(joined));
        enterRoom(joined, answer.token, answer.room);
    } catch (error) {
        if (error.code === "too-many-tries") {
            locked = true;
            lockJoin(error.retryAfter ?? 60);
        } else {
            showJoinError(errorText(error));
        }
    } finally {
        submit.removeAttribute("aria-busy");
        submit.textContent = t("join.submit");
        if (!locked) submit.disabled = false;
    }
}

function showJoin(channel, noticeKey) {
    $("room-view").hidden = true;
    $("leave-button").hidden = true;
    $("join-view").hidden = false;
    $("room-name").textContent = t("guest.title");
    if (channel) $("join-channel").value = channel;
    $("join-code").value = "";
    $("join-notice").textContent = noticeKey ? t(noticeKey) : "";
    $("join-notice").hidden = !noticeKey;
    (channel ? $("join-code") : $("join-channel")).focus();
}

// The access ended (the session ended, the room went back to standby, or the guest left).
function leaveRoom(noticeKey) {
    if (!access) return;
    const { channel } = access;
    access.live.stop();
    keepToken(channel, null);
    access = null;
    lastRoom = null;
    renderQueue([]);
    $("search-results").replaceChildren();
    $("search-more").hidden = true;
    showJoin(channel, noticeKey);
}

// Sends the guest back to the join form when the server no longer knows the token.
function handleAccessError(error) {
    if (error?.status === 401) leaveRoom("err.no-access");
}

// ---- the room ------------------------------------------------------------------------

function enterRoom(channel, token, room) {
    const api = client(() => ({ Authorization: `Guest ${token}` }));
    const live = new LiveSocket(`/ws/guest?token=${encodeURIComponent(token)}`, {
        onMessage: onLiveMessage,
        onStatus: onLiveStatus,
    });
    access = { channel, token, api, live };
    $("join-view").hidden = true;
    $("room-view").hidden = false;
    $("leave-button").hidden = false;
    if (room?.name) $("room-name").textContent = room.name;
    showStatus($("action-status"), "\u00a0", "");
    loadRoom();
    loadCatalogue();
    runSearch(true);
    live.start();
}

function onLiveMessage(message) {
    if (message.type === "room" && message.room) renderRoom(message.room);
    else if (message.type === "queue" && Array.isArray(message.queue)) renderQueue(message.queue);
    else if (message.type === "ended") leaveRoom("err.no-access");
}

function onLiveStatus(status) {
    $("ws-status").hidden = status === "connected";
    // what changed while the link was down, and whether the access still holds
    loadRoom();
}

async function loadRoom() {
    const current = access;
    if (!current) return;
    try {
        const answer = await current.api.get("/api/guest/room");
        if (access !== current) return;
        renderRoom(answer.room);
        renderQueue(answer.queue || []);
    } catch (error) {
        if (access === current) handleAccessError(error);
    }
}

function signed(value) {
    if (value === null || value === undefined) return t("none");
    return value > 0 ? `+${value}` : String(value);
}

function renderRoom(room) {
    if (!room) return;
    lastRoom = room;
    $("room-name").textContent = room.name || t("guest.title");
    $("room-down").hidden = room.state !== "down";

    const song = room.song;
    const length = Math.max(0, Number(song?.length) || 0);
    const position = Math.min(Math.max(0, Number(song?.position) || 0), length || Infinity);
    $("now-title").textContent = song ? song.title || t("none") : t("now.noSong");
    $("now-artist").textContent = song?.artist || "\u00a0";
    $("now-time").textContent = `${formatClock(song ? position : 0)} / ${formatClock(length)}`;
    $("now-progress").max = length || 1;
    $("now-progress").value = song && length ? position : 0;

    const vocal = room.vocal === true ? t("vocal.on") : room.vocal === false ? t("vocal.off") : t("none");
    $("vocal-state").textContent = vocal;
    $("btn-vocal-on").setAttribute("aria-pressed", String(room.vocal === true));
    $("btn-vocal-off").setAttribute("aria-pressed", String(room.vocal === false));
    $("key-state").textContent = signed(room.key);
    $("tempo-state").textContent = signed(room.tempo);
    showSlider("volume", room.volume);
    showSlider("mic", room.mic);
}

// The slider follows the room, except while the guest holds it or their change is out.
function showSlider(name, value) {
    const slider = $(`${name}-slider`);
    if (slider.dataset.held === "true" || slider.disabled) return;
    $(`${name}-state`).textContent = shown(value);
    if (value !== null && value !== undefined) slider.value = value;
}

function renderQueue(queue) {
    lastQueue = queue;
    const list = $("queue");
    list.replaceChildren(
        ...queue.map((entry) => {
            const item = element("li");
            item.dataset.entry = entry.entry;
            item.dataset.song = entry.song;
            const text = element("div", "song-text");
            text.append(element("span", "title", entry.title || ""), element("span", "artist", entry.artist || ""));
            item.append(text);
            if (entry.mine) {
                item.classList.add("mine");
                const badge = element("span", "badge", t("queue.mine"));
                badge.dataset.t = "queue.mine";
                text.append(badge);
                const remove = element("button", "remove", t("queue.remove"));
                remove.type = "button";
                remove.dataset.t = "queue.remove";
                remove.disabled = removing.has(entry.entry);
                remove.addEventListener("click", () => removeEntry(remove, entry));
                item.append(remove);
            }
            return item;
        })
    );
    $("queue-empty").hidden = queue.length > 0;
}

async function removeEntry(button, entry) {
    const current = access;
    const label = t("act.remove", entry.title || entry.song);
    removing.add(entry.entry);
    const result = await track(
        button,
        $("action-status"),
        label,
        () => current.api.del(`/api/guest/queue/${encodeURIComponent(entry.entry)}`),
        () => t("status.saved", label)
    );
    removing.delete(entry.entry);
    settleStatus(result.ok);
    if (access !== current) return;
    if (result.ok) renderQueue(result.value.queue || []);
    else {
        renderQueue(lastQueue);
        handleAccessError(result.error);
    }
}

async function sendCommand(button, action, value, label) {
    const current = access;
    if (!current) return;
    const result = await track(
        button,
        $("action-status"),
        label,
        () => current.api.post("/api/guest/command", { action, value }),
        (answer) => (answer.answer ? t("status.doneAnswer", label, answer.answer) : t("status.done", label))
    );
    settleStatus(result.ok);
    if (access !== current) return;
    if (result.ok && result.value.state) renderRoom(result.value.state);
    if (!result.ok) handleAccessError(result.error);
}

function setUpControls() {
    for (const button of document.querySelectorAll("#controls button[data-action]"))
        button.addEventListener("click", () => sendCommand(button, button.dataset.action, undefined, t(`act.${button.dataset.action}`)));
    for (const button of document.querySelectorAll("#effects button[data-effect]")) {
        const preset = Number(button.dataset.effect);
        button.addEventListener("click", () => sendCommand(button, "effect", preset, t("act.effect", preset)));
    }
    for (const name of ["volume", "mic"]) {
        const slider = $(`${name}-slider`);
        slider.addEventListener("input", () => {
            slider.dataset.held = "true";
            $(`${name}-state`).textContent = slider.value;
        });
        slider.addEventListener("change", async () => {
            const level = Number(slider.value);
            delete slider.dataset.held;
            await sendCommand(slider, name, level, t(`act.${name}`, level));
            if (lastRoom) showSlider(name, lastRoom[name]);
        });
    }
}

// ---- the catalogue and the search -----------------------------------------------------

async function loadCatalogue() {
    const current = access;
    try {
        const answer = await current.api.get("/api/guest/catalogue");
        if (access !== current) return;
        fillSelect($("search-group"), answer.groups || []);
        fillSelect($("search-category"), answer.categories || []);
    } catch (error) {
        if (access === current) handleAccessError(error);
    }
}

function fillSelect(select, items) {
    const all = select.options[0];
    const options = items.map(({ id, name }) => {
        const option = element("option", "", name);
        option.value = id;
        return option;
    });
    select.replaceChildren(all, ...options);
}

const search = { next: 0, serial: 0, timer: null };

// Spaces as %20, not "+": a query parser that keeps "+" as it is would search for "a+b".
function queryString(fields) {
    return Object.entries(fields)
        .map(([name, value]) => `${encodeURIComponent(name)}=${encodeURIComponent(value)}`)
        .join("&");
}

function scheduleSearch() {
    clearTimeout(search.timer);
    search.timer = setTimeout(() => runSearch(true), SEARCH_DELAY_MS);
}

async function runSearch(fromStart) {
    const current = access;
    if (!current) return;
    if (search.timer !== null) {
        // a typed text not searched yet: "more" of the old text would not match it
        clearTimeout(search.timer);
        search.timer = null;
        fromStart = true;
    }
    const serial = ++search.serial; // a later search makes this one's answer stale
    const from = fromStart ? 0 : search.next;
    const query = queryString({
        q: $("search-input").value.trim(),
        field: $("search-field").value,
        group: $("search-group").value,
        category: $("search-category").value,
        mode: $("search-mode").value,
        from,
        count: SEARCH_PAGE_SIZE,
    });
    const more = $("search-more");
    more.disabled = true;
    $("search-results").setAttribute("aria-busy", "true");
    try {
        const answer = await current.api.get(`/api/guest/search?${query}`);
        if (serial !== search.serial || access !== current) return;
        const songs = answer.songs || [];
        const items = songs.map(songItem);
        if (fromStart) $("search-results").replaceChildren(...items);
        else $("search-results").append(...items);
        search.next = from + songs.length;
        more.hidden = songs.length < SEARCH_PAGE_SIZE;
        $("search-none").hidden = !(fromStart && songs.length === 0);
    } catch (error) {
        if (serial !== search.serial || access !== current) return;
        showStatus($("action-status"), t("status.failed", t("search.heading"), errorText(error)), "error");
        settleStatus(false);
        handleAccessError(error);
    } finally {
        if (serial === search.serial) {
            more.disabled = false;
            $("search-results").removeAttribute("aria-busy");
        }
    }
}

function songItem(song) {
    const item = element("li");
    item.dataset.song = song.id;
    const text = element("div", "song-text");
    text.append(element("span", "title", song.title || ""), element("span", "artist", song.artist || ""));
    const actions = element("div", "song-actions");
    const add = element("button", "add", t("search.add"));
    add.dataset.t = "search.add";
    const sing = element("button", "sing", t("search.sing"));
    sing.dataset.t = "search.sing";
    for (const button of [add, sing]) button.type = "button";
    add.addEventListener("click", () => addSong(add, song));
    sing.addEventListener("click", () => sendCommand(sing, "sing-now", song.id, t("act.sing-now", song.title || song.id)));
    actions.append(add, sing);
    item.append(text, actions);
    return item;
}

async function addSong(button, song) {
    const current = access;
    const label = t("act.add", song.title || song.id);
    const result = await track(
        button,
        $("action-status"),
        label,
        () => current.api.post("/api/guest/queue", { song: song.id }),
        () => t("status.saved", label)
    );
    settleStatus(result.ok);
    if (access !== current) return;
    if (result.ok && Array.isArray(result.value.queue)) renderQueue(result.value.queue);
    if (!result.ok) handleAccessError(result.error);
}

function setUpSearch() {
    $("search-form").addEventListener("submit", (event) => {
        event.preventDefault();
        runSearch(true);
    });
    $("search-input").addEventListener("input", scheduleSearch);
    for (const id of ["search-field", "search-mode", "search-group", "search-category"])
        $(id).addEventListener("change", () => runSearch(true));
    $("search-more").addEventListener("click", () => runSearch(false));
}

// ---- start ---------------------------------------------------------------------------

function setUpJoinForm() {
    const code = $("join-code");
    code.addEventListener("input", () => {
        const digits = code.value.replace(/[^0-9]/g, "").slice(0, 6);
        if (digits !== code.value) code.value = digits;
    });
    $("join-form").addEventListener("submit", (event) => {
        event.preventDefault();
        join($("join-channel").value, code.value);
    });
    $("leave-button").addEventListener("click", () => leaveRoom(null));
}

function start() {
    applyTexts();
    setUpLanguageSwitch($("lang-switch"), () => {
        if (lastRoom) renderRoom(lastRoom);
        else if (!access) $("room-name").textContent = t("guest.title");
    });
    setUpJoinForm();
    setUpControls();
    setUpSearch();

    const channel = channelFromPath();
    const code = new URLSearchParams(location.search).get("k");
    if (channel) $("join-channel").value = channel;
    if (channel && code !== null) {
        // the code stays out of the address bar, the history and a shared link
        history.replaceState(null, "", roomPath(channel));
        $("join-code").value = code;
        join(channel, code);
        return;
    }
    const token = channel ? readToken(channel) : null;
    if (token) enterRoom(channel, token, null);
    else showJoin(channel, null);
}

start();
