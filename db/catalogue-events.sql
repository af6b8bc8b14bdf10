-- Ends every session whose booked duration has passed, as a venue's cashier system does: the
-- room and its players become not active, and the room's player puts itself on standby at its
-- next poll. Runs only where the server's event scheduler is on (the demo turns it on).
--
-- On a Galera cluster every node has the event enabled and its scheduler on, and the work is
-- done by one node at a time: the member at index 0 of the primary component, while it is
-- ready for writes. When that node leaves, the remaining members are numbered again and the
-- new index 0 takes over within a period. A server outside a cluster (no wsrep, wsrep off, or
-- no provider) always does the work.
DELIMITER $$
CREATE EVENT akhiri_sesi_habis
  ON SCHEDULE EVERY 10 SECOND
  DO BEGIN
    IF NOT EXISTS (SELECT 1 FROM information_schema.GLOBAL_VARIABLES
                    WHERE VARIABLE_NAME = 'WSREP_ON' AND VARIABLE_VALUE = 'ON')
       OR EXISTS (SELECT 1 FROM information_schema.GLOBAL_VARIABLES
                   WHERE VARIABLE_NAME = 'WSREP_PROVIDER' AND VARIABLE_VALUE = 'none')
       OR (SELECT COUNT(*) FROM information_schema.GLOBAL_STATUS
            WHERE (VARIABLE_NAME = 'WSREP_LOCAL_INDEX' AND VARIABLE_VALUE = '0')
               OR (VARIABLE_NAME = 'WSREP_CLUSTER_STATUS' AND VARIABLE_VALUE = 'Primary')
               OR (VARIABLE_NAME = 'WSREP_READY' AND VARIABLE_VALUE = 'ON')) = 3
    THEN
      UPDATE room SET status = 0, players = 0
       WHERE status = 1 AND jam IS NOT NULL AND durasi > 0
         AND jam + INTERVAL durasi MINUTE <= NOW();
    END IF;
  END$$
DELIMITER ;

-- The session-ending event's state on this server, for the room PC's preflight check: the
-- player's account, which may only EXECUTE, cannot read events itself. 'ENABLED', 'DISABLED',
-- 'SLAVESIDE_DISABLED' (a Galera node that received the event by replication and leaves it
-- to the node that created it), or NULL when the catalogue has no such event.
CREATE FUNCTION status_akhiri_sesi() RETURNS VARCHAR(18)
  READS SQL DATA SQL SECURITY DEFINER
  RETURN (SELECT STATUS FROM information_schema.EVENTS
           WHERE EVENT_SCHEMA = DATABASE() AND EVENT_NAME = 'akhiri_sesi_habis');
