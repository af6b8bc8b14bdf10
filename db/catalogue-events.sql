-- Ends every session whose booked duration has passed, as a venue's cashier system does: the
-- room and its players become not active, and the room's player puts itself on standby at its
-- next poll. Runs only where the server's event scheduler is on (the demo turns it on).
CREATE EVENT akhiri_sesi_habis
  ON SCHEDULE EVERY 10 SECOND
  DO UPDATE room SET status = 0, players = 0
      WHERE status = 1 AND jam IS NOT NULL AND durasi > 0
        AND jam + INTERVAL durasi MINUTE <= NOW();
