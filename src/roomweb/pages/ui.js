// Small helpers both pages share: what an error says to the user, how a sent action shows,
// and how times read.
import { t, hasText } from "./texts.js";

// The text for a failed request: ours for the codes we know, else the server's own message.
export function errorText(error) {
    const code = error?.code || "other";
    if (code === "too-many-tries" || code === "locked") return t(`err.${code}`, error.retryAfter ?? 60);
    if (hasText(`err.${code}`)) return t(`err.${code}`);
    if (error?.serverMessage) return error.serverMessage;
    return t("err.other", code);
}

export function showStatus(element, text, kind) {
    element.textContent = text;
    element.dataset.kind = kind; // "sent", "done" or "error"
}

// Runs one action of the user: the button shows it is busy and stays disabled until the
// answer, the status line says "sent" at once and then the outcome (describe(result) or the
// error). Resolves with { ok, value } or { ok: false, error }; never rejects.
export async function track(button, statusElement, label, work, describe) {
    if (button) {
        button.disabled = true;
        button.setAttribute("aria-busy", "true");
    }
    showStatus(statusElement, t("status.sent"), "sent");
    try {
        const value = await work();
        showStatus(statusElement, describe(value), "done");
        return { ok: true, value };
    } catch (error) {
        showStatus(statusElement, t("status.failed", label, errorText(error)), "error");
        return { ok: false, error };
    } finally {
        if (button) {
            button.disabled = false;
            button.removeAttribute("aria-busy");
        }
    }
}

// Seconds as m:ss (h:mm:ss from an hour on).
export function formatClock(seconds) {
    const s = Math.max(0, Math.floor(Number(seconds) || 0));
    const two = (n) => String(n).padStart(2, "0");
    if (s >= 3600) return `${Math.floor(s / 3600)}:${two(Math.floor(s / 60) % 60)}:${two(s % 60)}`;
    return `${Math.floor(s / 60)}:${two(s % 60)}`;
}

// How long ago a moment (ms since the epoch) was, in words.
export function formatAgo(thenMs, nowMs = Date.now()) {
    const s = Math.max(0, Math.round((nowMs - thenMs) / 1000));
    if (s < 120) return t("ago.seconds", s);
    if (s < 7200) return t("ago.minutes", Math.floor(s / 60));
    return t("ago.hours", Math.floor(s / 3600));
}

// A value the room reported, or "-" when it is not known.
export function shown(value) {
    return value === null || value === undefined ? t("none") : String(value);
}

export function element(tag, className, text) {
    const el = document.createElement(tag);
    if (className) el.className = className;
    if (text !== undefined) el.textContent = text;
    return el;
}
