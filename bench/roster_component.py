#!/usr/bin/python3
"""The contacts of the roster benchmark: an external component of the test server whose users
u0@<domain> .. u<n-1>@<domain> answer each presence probe with an available presence, and on SIGUSR1 all
send an unavailable presence to the user. Prints "online" once connected and "sent <kind> <n>" after each
burst. Ends by itself after --lifetime seconds.
"""

import argparse
import asyncio
import signal

import slixmpp


def out(*fields):
    print(" ".join(str(f) for f in fields), flush=True)


class Contacts(slixmpp.ComponentXMPP):
    def __init__(self, domain, secret, port, user, count):
        super().__init__(domain, secret, "127.0.0.1", port)
        self.user = user
        self.count = count
        self.answered = 0
        self.add_event_handler("session_start", lambda _: out("online"))
        # slixmpp answers probes from its own roster, where the user is a stranger: "unsubscribed", which
        # would cancel the user's subscriptions. The contacts answer themselves.
        self.del_event_handler("presence_probe", self._handle_probe)
        self.add_event_handler("presence_probe", self.on_probe)

    def on_probe(self, probe):
        self.send_presence(pfrom=probe["to"].bare, pto=probe["from"].bare, pstatus="here")
        self.answered += 1
        if self.answered == self.count:
            out("sent available", self.count)

    def all_unavailable(self):
        domain = self.boundjid.bare
        for i in range(self.count):
            self.send_presence(pfrom="u%d@%s" % (i, domain), pto=self.user, ptype="unavailable")
        out("sent unavailable", self.count)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--domain", required=True)
    parser.add_argument("--secret", required=True)
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--count", type=int, required=True)
    parser.add_argument("--lifetime", type=int, default=600)
    args = parser.parse_args()
    contacts = Contacts(args.domain, args.secret, args.port, args.user, args.count)
    loop = asyncio.get_event_loop()
    loop.add_signal_handler(signal.SIGUSR1, contacts.all_unavailable)
    contacts.connect()
    loop.run_until_complete(asyncio.sleep(args.lifetime))


if __name__ == "__main__":
    main()
