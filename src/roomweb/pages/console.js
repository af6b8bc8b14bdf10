// The cashier's console: log-in, then the venue's board, one card per room, kept up to date
// by the live link; each card's actions run on their own and never hold the others up.
import { t, applyTexts, setUpLanguageSwitch } from "./texts.js";
import { client, request, LiveSocket } from "./api.js";
import { track, errorText, formatAgo, element, showStatus } from "./ui.js";

const $ = (id) => document.getElementById(id);
const STATES = ["standby", "active", "playing", "down"];
const MAX_MINUTES = 1440;

let login = null; // { account, token, api, live }
const cards = new Map(); // room id -> { card, room, receivedAt }

// ---- log-in --------------------------------------------------------------------------

function showLogin(reasonKey) {
    $("board-view").hidden = true;
    $("login-view").hidden = false;
    $("console-account").hidden = true;
    $("logout-button").hidden = true;
    $("login-password").value = "";
    showLoginError(reasonKey ? t(reasonKey) : "");
    ($("login-account").value ? $("login-password") : $("login-account")).focus();
}

function showLoginError(text) {
    $("login-error").textContent = text;
    $("login-error").hidden = !text;
}

async function logIn() {
    const account = $("login-account").value.trim();
    const password = $("login-password").value;
    if (!account || !password) return showLoginError(t("login.missing"));
    const submit = $("login-submit");
    submit.disabled = true;
    submit.setAttribute("aria-busy", "true");
    submit.textContent = t("login.checking");
    showLoginError("");
    try {
        const answer = await request("POST", "/api/console/login", { body: { account, password } });
        openBoard(answer.account, answer.token);
    } catch (error) {
        if (error.status === 403) showLoginError(t("err.wrong-password"));
        else showLoginError(errorText(error));
        $("login-password").select();
    } finally {
        submit.disabled = false;
        submit.removeAttribute("aria-busy");
        submit.textContent = t("login.submit");
    }
}

// Back to the log-in form: the cashier logged out, or the server no longer knows the session.
function closeBoard(reasonKey) {
    if (login) login.live.stop();
    login = null;
    cards.clear();
    $("board").replaceChildren();
    showLogin(reasonKey);
}

function handleSessionError(error) {
    if (error?.status === 401 || error?.code === "bad-token") closeBoard("err.logged-out");
}

async function logOut() {
    const current = login;
    if (!current) return;
    const button = $("logout-button");
    button.disabled = true;
    try {
        await current.api.post("/api/console/logout");
    } catch {
        // the form comes back anyway; the server forgets an unused session on its own
    } finally {
        button.disabled = false;
    }
    closeBoard(null);
}

// ---- the board -----------------------------------------------------------------------

function openBoard(account, token) {
    const api = client(() => ({ "X-Roomweb-Token": token }));
    const live = new LiveSocket(`/ws/console?token=${encodeURIComponent(token)}`, {
        onMessage: (message) => {
            if (message.type === "board" && Array.isArray(message.rooms)) renderBoard(message.rooms);
        },
        onStatus: (status) => {
            $("ws-status").hidden = status === "connected";
            // what changed while the link was down, and whether the session still holds
            loadRooms();
        },
    });
    login = { account, token, api, live };
    $("login-view").hidden = true;
    $("board-view").hidden = false;
    $("console-account").textContent = t("board.account", account);
    $("console-account").hidden = false;
    $("logout-button").hidden = false;
    loadRooms();
    live.start();
}

async function loadRooms() {
    const current = login;
    if (!current) return;
    try {
        const answer = await current.api.get("/api/console/rooms");
        if (login === current) renderBoard(answer.rooms || []);
    } catch (error) {
        if (login === current) handleSessionError(error);
    }
}

function renderBoard(rooms) {
    const board = $("board");
    const seen = new Set();
    rooms.forEach((room, index) => {
        seen.add(room.id);
        const { card } = updateRoom(room);
        // moves a card only when the order changed, so that a form being typed in keeps focus
        if (board.children[index] !== card) board.insertBefore(card, board.children[index] || null);
    });
    for (const [id, entry] of cards) {
        if (seen.has(id)) continue;
        entry.card.remove();
        cards.delete(id);
    }
    $("board-empty").hidden = rooms.length > 0;
}

function updateRoom(room) {
    let entry = cards.get(room.id);
    if (!entry) {
        entry = { card: createCard(room.id), room, receivedAt: Date.now() };
        cards.set(room.id, entry);
    }
    entry.room = room;
    entry.receivedAt = Date.now();
    renderCard(entry);
    return entry;
}

const part = (card, selector) => card.querySelector(selector);

function renderCard(entry) {
    const { card, room } = entry;
    const state = STATES.includes(room.state) ? room.state : "down";
    card.dataset.state = state;
    part(card, ".card-name").textContent = room.name || `#${room.id}`;
    part(card, ".card-state").textContent = t(`state.${state}`);
    const session = room.session;
    part(card, ".card-user").textContent = session ? t("card.user", session.user) : t("card.noSession");
    part(card, ".card-song").textContent = room.song
        ? t("card.song", [room.song.title, room.song.artist].filter(Boolean).join(" - "))
        : t("card.song", t("now.noSong"));
    // a session opens only in a room without one; extending and ending need one
    part(card, ".act-open").disabled = Boolean(session);
    part(card, ".act-extend").disabled = !session;
    part(card, ".act-end").disabled = !session;
    if (!session) hideForms(card, [".extend-form", ".end-confirm"]);
    else hideForms(card, [".open-form"]);
    renderClock(entry);
}

// The parts that run on between updates: the minutes used and the last contact.
function renderClock(entry) {
    const { card, room, receivedAt } = entry;
    const session = room.session;
    const timeText = part(card, ".card-time");
    const bar = part(card, ".card-time-bar");
    if (session) {
        const used = (Number(session.usedMinutes) || 0) + Math.floor((Date.now() - receivedAt) / 60000);
        const booked = Number(session.minutes) || 0;
        timeText.textContent = t("card.time", used, booked);
        bar.max = booked || 1;
        bar.value = Math.min(used, booked);
        card.classList.toggle("overtime", booked > 0 && used >= booked);
    } else {
        timeText.textContent = t("card.time", "-", "-");
        bar.max = 1;
        bar.value = 0;
        card.classList.remove("overtime");
    }
    part(card, ".card-contact").textContent = room.lastContact
        ? t("card.contact", formatAgo(room.lastContact))
        : t("card.contactNever");
}

// ---- a card and its actions ------------------------------------------------------------

const FORMS = [".open-form", ".extend-form", ".message-form", ".end-confirm"];

function hideForms(card, selectors = FORMS) {
    for (const selector of selectors) part(card, selector).hidden = true;
}

function toggleForm(card, selector) {
    const form = part(card, selector);
    const show = form.hidden;
    hideForms(card);
    form.hidden = !show;
    if (show) form.querySelector("input, button")?.focus();
}

function createCard(id) {
    const card = $("card-template").content.firstElementChild.cloneNode(true);
    card.dataset.room = id;
    applyTexts(card);
    const roomOf = () => cards.get(id)?.room;

    part(card, ".act-open").addEventListener("click", () => toggleForm(card, ".open-form"));
    part(card, ".act-extend").addEventListener("click", () => toggleForm(card, ".extend-form"));
    part(card, ".act-message").addEventListener("click", () => toggleForm(card, ".message-form"));
    part(card, ".act-end").addEventListener("click", () => {
        part(card, ".end-question").textContent = t("card.endConfirm", roomOf()?.name || `#${id}`);
        toggleForm(card, ".end-confirm");
    });
    for (const cancel of card.querySelectorAll(".form-cancel"))
        cancel.addEventListener("click", () => hideForms(card));

    part(card, ".open-form").addEventListener("submit", (event) => {
        event.preventDefault();
        const user = part(card, ".open-user").value.trim();
        const minutes = readMinutes(part(card, ".open-minutes"));
        if (!user || user.length > 100 || /[\u0000-\u001f\u007f]/.test(user))
            return showStatus(part(card, ".card-status"), t("card.badUser"), "error");
        if (minutes === null) return showStatus(part(card, ".card-status"), t("card.badMinutes"), "error");
        act(id, ".open-submit", "card.open", "open", { user, minutes }, () => {
            part(card, ".open-user").value = "";
            hideForms(card);
        });
    });
    part(card, ".extend-form").addEventListener("submit", (event) => {
        event.preventDefault();
        const minutes = readMinutes(part(card, ".extend-minutes"));
        if (minutes === null) return showStatus(part(card, ".card-status"), t("card.badMinutes"), "error");
        act(id, ".extend-submit", "card.extend", "extend", { minutes }, () => hideForms(card));
    });
    part(card, ".message-form").addEventListener("submit", (event) => {
        event.preventDefault();
        const text = part(card, ".message-text").value.trim();
        if (!text || text.length > 500) return showStatus(part(card, ".card-status"), t("card.badMessage"), "error");
        act(id, ".message-submit", "card.message", "message", { text }, () => {
            part(card, ".message-text").value = "";
            hideForms(card);
        });
    });
    part(card, ".end-yes").addEventListener("click", () =>
        act(id, ".end-yes", "card.end", "end", {}, () => hideForms(card))
    );
    part(card, ".act-standby").addEventListener("click", () => act(id, ".act-standby", "card.standby", "standby", {}));
    part(card, ".act-stop").addEventListener("click", () => act(id, ".act-stop", "card.stop", "stop", {}));
    return card;
}

function readMinutes(input) {
    const text = input.value.trim();
    if (!/^[0-9]{1,4}$/.test(text)) return null;
    const minutes = Number(text);
    return minutes >= 1 && minutes <= MAX_MINUTES ? minutes : null;
}

// Runs one action on one room; only that action's button waits for the answer.
async function act(id, buttonSelector, labelKey, action, body, onDone) {
    const current = login;
    const entry = cards.get(id);
    if (!current || !entry) return;
    const { card } = entry;
    const label = t(labelKey);
    const result = await track(
        part(card, buttonSelector),
        part(card, ".card-status"),
        label,
        () => current.api.post(`/api/console/rooms/${encodeURIComponent(id)}/${action}`, body),
        (answer) => (answer.answer ? t("status.doneAnswer", label, answer.answer) : t("status.saved", label))
    );
    if (login !== current) return;
    if (result.ok) {
        if (result.value.room && cards.has(id)) updateRoom(result.value.room);
        onDone?.();
    } else {
        handleSessionError(result.error);
        if (cards.has(id)) renderCard(cards.get(id));
    }
}

// ---- start ---------------------------------------------------------------------------

async function start() {
    applyTexts();
    setUpLanguageSwitch($("lang-switch"), () => {
        if (login) $("console-account").textContent = t("board.account", login.account);
        for (const entry of cards.values()) renderCard(entry);
    });
    $("login-form").addEventListener("submit", (event) => {
        event.preventDefault();
        logIn();
    });
    $("logout-button").addEventListener("click", logOut);
    setInterval(() => {
        for (const entry of cards.values()) renderClock(entry);
    }, 1000);

    // a reload keeps the cashier logged in: the session cookie gives the token back
    try {
        const me = await request("GET", "/api/console/me");
        openBoard(me.account, me.token);
    } catch {
        showLogin(null);
    }
}

start();
