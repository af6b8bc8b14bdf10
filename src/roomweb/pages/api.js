// The pages' link to roomweb: JSON requests with a time limit, and a WebSocket that keeps
// reconnecting.

const REQUEST_TIMEOUT_MS = 8000;

// A failed request. status is the HTTP status (0 when no answer came), code the server's
// "error" ("timeout" / "network" when there was no answer, "http-<status>" when the answer
// was not ours), serverMessage the server's own words (empty when it gave none), retryAfter
// the server's wait in seconds where it gave one.
export class ApiError extends Error {
    constructor(status, code, serverMessage = "", body = {}) {
        super(serverMessage || code);
        this.name = "ApiError";
        this.status = status;
        this.code = code;
        this.serverMessage = typeof serverMessage === "string" ? serverMessage : "";
        this.retryAfter = Number.isFinite(body.retryAfter) ? body.retryAfter : null;
        this.body = body;
    }
}

async function readJson(response) {
    const text = await response.text();
    if (!text) return {};
    try {
        return JSON.parse(text);
    } catch {
        return null;
    }
}

// Sends one request, a body as JSON. Resolves with the answer's JSON; rejects with an
// ApiError, also when no answer came within the time limit.
export async function request(method, path, { body, headers = {}, timeoutMs = REQUEST_TIMEOUT_MS } = {}) {
    const controller = new AbortController();
    const timer = setTimeout(() => controller.abort(), timeoutMs);
    const init = {
        method,
        headers: { Accept: "application/json", ...headers },
        credentials: "same-origin",
        cache: "no-store",
        signal: controller.signal,
    };
    if (body !== undefined) {
        init.headers["Content-Type"] = "application/json";
        init.body = JSON.stringify(body);
    }
    let response;
    let json;
    try {
        response = await fetch(path, init);
        json = await readJson(response);
    } catch {
        throw new ApiError(0, controller.signal.aborted ? "timeout" : "network");
    } finally {
        clearTimeout(timer);
    }
    if (json === null) throw new ApiError(response.status, `http-${response.status}`);
    if (!response.ok) {
        const code = typeof json.error === "string" ? json.error : `http-${response.status}`;
        throw new ApiError(response.status, code, json.message, json);
    }
    return json;
}

// A client whose every request carries the headers that credentials() gives.
export function client(credentials) {
    const send = (method, path, body) => request(method, path, { body, headers: credentials() });
    return {
        get: (path) => send("GET", path),
        post: (path, body = {}) => send("POST", path, body),
        del: (path) => send("DELETE", path),
    };
}

const FIRST_RETRY_MS = 500;
const LONGEST_RETRY_MS = 15000;

// A server-to-page WebSocket on this page's host. onMessage gets each JSON message;
// onStatus gets "connected" or "reconnecting" (each time the link changes). Retries wait
// twice as long each time, up to 15 s, with some randomness so that the phones of a venue do
// not all come back at the same moment.
export class LiveSocket {
    constructor(path, { onMessage, onStatus }) {
        this.path = path;
        this.onMessage = onMessage;
        this.onStatus = onStatus;
        this.socket = null;
        this.retryMs = FIRST_RETRY_MS;
        this.retryTimer = null;
        this.stopped = false;
        this.connected = false;
    }

    start() {
        this.stopped = false;
        this.open();
    }

    stop() {
        this.stopped = true;
        clearTimeout(this.retryTimer);
        if (this.socket) {
            this.socket.onclose = null;
            this.socket.close();
            this.socket = null;
        }
    }

    open() {
        const scheme = location.protocol === "https:" ? "wss:" : "ws:";
        let socket;
        try {
            socket = new WebSocket(`${scheme}//${location.host}${this.path}`);
        } catch {
            this.scheduleRetry();
            return;
        }
        this.socket = socket;
        socket.onopen = () => {
            this.retryMs = FIRST_RETRY_MS;
            this.connected = true;
            this.onStatus?.("connected");
        };
        socket.onmessage = (event) => {
            let message;
            try {
                message = JSON.parse(event.data);
            } catch {
                return; // not ours
            }
            this.onMessage?.(message);
        };
        socket.onclose = () => {
            this.socket = null;
            this.connected = false;
            if (this.stopped) return;
            this.onStatus?.("reconnecting");
            this.scheduleRetry();
        };
    }

    scheduleRetry() {
        if (this.stopped) return;
        const wait = this.retryMs * (0.75 + Math.random() * 0.5);
        this.retryMs = Math.min(this.retryMs * 2, LONGEST_RETRY_MS);
        clearTimeout(this.retryTimer);
        this.retryTimer = setTimeout(() => this.open(), wait);
    }
}
