"""The guests' page on a phone: pairing through the room's QR address, the search, the queue,
singing at once and the guide vocal, and the lock on wrong codes. Room 42 is in session."""

import re
import unittest

from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select

from browser import URL, BrowserTest, pairing_url, playing_song, room_status, sql

VOCAL_ON = ("nyala", "on")
VOCAL_OFF = ("mati", "off")


class GuestPage(BrowserTest):
    PHONE = True

    def result_ids(self):
        return [item.get_attribute("data-song") for item in self.finds("#search-results li")]

    def search(self, text, field, expected):
        """Searches and waits until the results are exactly `expected` (song ids, any order)."""
        Select(self.find("#search-field")).select_by_value(field)
        self.type_into("#search-input", text + Keys.ENTER)
        # the search runs at once on Enter and holds the list busy until its answer
        self.wait_for(lambda: self.find("#search-results").get_attribute("aria-busy") is None
                      and sorted(self.result_ids()) == expected,
                      f"the {field} search {text!r} to find {expected}", 10,
                      lambda: f"results {self.result_ids()}")

    # The tests run in the order of their names: the wrong codes last, as they lock this
    # address out of joining for the rest of the minute.

    def test_1_guest_pairs_queues_and_sings(self):
        address = pairing_url(42)
        self.assertRegex(address, r"/r/4201\?k=[0-9]{6}$", "room 42 stored no pairing code")
        self.driver.get(address)
        self.wait_for(lambda: self.shown("#room-view"), "the room's view after the QR address")
        self.wait_for_text("#room-name", "WEB 42")
        # the code leaves the address bar; the access stays in the tab
        self.assertEqual(self.driver.current_url, URL + "/r/4201")
        self.assertTrue(self.session_storage("roomweb.guest.4201"))

        self.search("web", "title", ["9401", "9402", "9403"])

        self.click('#search-results li[data-song="9401"] button.add')
        self.wait_for(lambda: self.finds('#queue li.mine[data-song="9401"]'),
                      "song 9401 in the queue as the guest's own", 10,
                      lambda: f"queue {[e.text for e in self.finds('#queue li')]}")
        self.assertEqual(sql("SELECT idlagu FROM karaoke.playlist WHERE idroom = 42"), [["9401"]])

        self.click('#search-results li[data-song="9402"] button.sing')
        self.wait_for(lambda: playing_song(42) == 9402, "room 42 to play song 9402", 15,
                      lambda: f"the room's status {room_status(42)!r}")
        self.wait_for_text("#now-title", "Web Dua", 15)
        self.assertEqual(self.text("#now-artist"), "Penyanyi Web")

        for button, state in (("#btn-vocal-on", VOCAL_ON), ("#btn-vocal-off", VOCAL_OFF)):
            self.click(button)
            self.wait_for_text("#vocal-state", state)
            self.wait_for(lambda: self.find("#action-status").get_attribute("data-kind") == "done",
                          f"the room's answer to {button}", 10,
                          lambda: f"status {self.text('#action-status')!r}")
            self.assertIn("99#", self.text("#action-status"))
            self.assertEqual(self.find(button).get_attribute("aria-pressed"), "true")

        # a blank in the text stands for any characters, in either field
        self.search("Web D", "title", ["9402"])
        self.search("penyanyi w", "artist", ["9401", "9402", "9403"])

    def test_2_wrong_codes_lock_the_join_out(self):
        channel, code = sql("SELECT channel, kode FROM authentification.koneksi WHERE idroom = 41")[0]
        self.assertRegex(code, r"^[0-9]{6}$", "room 41 stored no pairing code")
        wrong = f"{(int(code) + 1) % 1000000:06d}"
        self.driver.get(URL + "/")
        self.wait_for(lambda: self.shown("#join-form"), "the join form")
        self.type_into("#join-channel", channel)
        for attempt in range(1, 6):
            self.type_into("#join-code", wrong)
            self.click("#join-submit")
            self.wait_for(
                lambda: self.shown("#join-error") and self.find("#join-submit").is_enabled(),
                f"wrong try {attempt} to be refused", 10,
                lambda: f"error {self.text('#join-error')!r}")
            self.assertRegex(self.text("#join-error"), "kode salah|Wrong channel or code")
        # the sixth try in the minute is refused even with the right code, and says how long
        self.type_into("#join-code", code)
        self.click("#join-submit")
        self.wait_for(lambda: re.search(r"(dalam|in) [0-9]+ (detik|seconds)",
                                        self.text("#join-error") or ""),
                      "the page to show the wait", 10,
                      lambda: f"error {self.text('#join-error')!r}")
        wait = int(re.search(r"[0-9]+", self.text("#join-error")).group())
        self.assertTrue(1 <= wait <= 60, f"a wait of {wait} s")
        self.assertFalse(self.find("#join-submit").is_enabled(), "joining stays open while locked")
        self.assertFalse(self.shown("#room-view"))


if __name__ == "__main__":
    unittest.main()
