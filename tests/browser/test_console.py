"""The cashier's console on a desktop: the log-in, a session opened and ended on room 41 (on
standby) as the room and the database see it, and room 43's player stopped and started again."""

import os
import unittest

from browser import (URL, WORK, BrowserTest, RoomProcess, cashier, room_record, room_status, sql)


class ConsolePage(BrowserTest):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.logged_in = False

    def setUp(self):
        if not ConsolePage.logged_in:
            self.log_in()
            ConsolePage.logged_in = True
        self.wait_for(lambda: self.shown("#board-view"), "the board")

    def log_in(self):
        account, password = cashier()
        self.driver.get(URL + "/console")
        self.wait_for(lambda: self.shown("#login-form"), "the log-in form")
        self.type_into("#login-account", account)
        self.type_into("#login-password", password + "x")
        self.click("#login-submit")
        self.wait_for(lambda: self.shown("#login-error"), "a wrong password to be refused", 10,
                      lambda: f"error {self.text('#login-error')!r}")
        self.assertFalse(self.shown("#board-view"))
        self.type_into("#login-password", password)
        self.click("#login-submit")
        self.wait_for(lambda: self.shown("#board-view"), "the board after the log-in")
        self.assertIn(account, self.text("#console-account"))

    def card(self, room):
        return f'.room-card[data-room="{room}"]'

    def card_state(self, room):
        found = self.finds(self.card(room))
        return found[0].get_attribute("data-state") if found else None

    def wait_for_state(self, room, state, seconds):
        self.wait_for(lambda: self.card_state(room) == state,
                      f"room {room}'s card to turn {state}", seconds,
                      lambda: f"card {room}: {self.card_state(room)}, "
                              f"{self.text(self.card(room)) if self.finds(self.card(room)) else 'none'!r}")

    def wait_for_card_answer(self, room, what):
        status = self.card(room) + " .card-status"
        self.wait_for(lambda: self.find(status).get_attribute("data-kind") in ("done", "error"),
                      f"the answer to {what} on room {room}", 15,
                      lambda: f"status {self.text(status)!r}")
        self.assertEqual(self.find(status).get_attribute("data-kind"), "done", self.text(status))

    def test_session_opened_and_ended(self):
        card = self.card(41)
        self.wait_for_state(41, "standby", 10)
        self.assertEqual(room_record(41), (0, 0, ""))

        self.click(card + " .act-open")
        self.type_into(card + " .open-user", "Tamu Empat Satu")
        self.type_into(card + " .open-minutes", "90")
        self.click(card + " .open-submit")
        self.wait_for_card_answer(41, "the open")
        # the room activated itself: "GO#" answers with its volume, microphone and flag
        self.assertRegex(self.text(card + " .card-status"), r"1#[0-9]+;[0-9]+;[01]")
        self.wait_for_state(41, "active", 10)
        self.assertIn("Tamu Empat Satu", self.text(card + " .card-user"))
        self.wait_for_text(card + " .card-time", ("0 / 90 menit", "1 / 90 menit"))
        self.assertEqual(room_record(41), (1, 1, "Tamu Empat Satu"))
        # the time runs from the session's start: three minutes ago, as the board reads it next
        sql("UPDATE karaoke.room SET jam = NOW() - INTERVAL 3 MINUTE WHERE idroom = 41")
        self.wait_for_text(card + " .card-time", ("3 / 90 menit", "4 / 90 menit"), 15)

        self.click(card + " .act-end")
        self.click(card + " .end-yes")
        self.wait_for_card_answer(41, "the end")
        self.assertIn("99#", self.text(card + " .card-status"))
        self.wait_for_state(41, "standby", 10)
        self.assertIn("Tidak ada sesi", self.text(card + " .card-user"))
        # the guest's name stays in the record as its last session's
        self.assertEqual(room_record(41)[:2], (0, 0))
        self.assertTrue(room_status(41), "room 41 stopped answering after its standby")

        account, password = cashier()
        with open(os.path.join(WORK, "actions.log"), encoding="utf-8") as file:
            log = file.read()
        for action in ("open", "end"):
            self.assertRegex(log, rf"{account} room 41 .*{action}.*done",
                             f"the action log has no {action} of room 41")
        self.assertNotIn(password, log)

    def test_stopped_room_shows_down_and_comes_back(self):
        player = RoomProcess(43)
        self.wait_for_state(43, "standby", 10)
        player.stop(20)
        self.wait_for_state(43, "down", 5)
        self.assertIn("Tidak menjawab", self.text(self.card(43) + " .card-state"))
        player.start()
        self.wait_for_state(43, "standby", 60)


if __name__ == "__main__":
    unittest.main()
