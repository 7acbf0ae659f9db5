#!/usr/bin/python3
"""The service's bot in tests: an external component (XEP-0114) that owns every JID of its domain, so commands
sent to the bot's bare JID reach it. Each iq set carrying the service's element with a body is printed as
"halvermoss <from> <body>", acknowledged, and answered with an iq set of the same element whose body is the
first --reply whose word starts the command, else "Please, enter command". Other output: "online <domain>",
"disconnected". Newlines inside texts are written as \\n. Ends by itself after --lifetime seconds.
"""

import argparse
import asyncio
import os
import sys
import xml.etree.ElementTree as ET

from slixmpp.componentxmpp import ComponentXMPP
from slixmpp.xmlstream.handler import Callback
from slixmpp.xmlstream.matcher.base import MatcherBase


def out(*fields):
    print(" ".join(str(f) for f in fields).replace("\\", "\\\\").replace("\n", "\\n"), flush=True)


def local_name(tag):
    return tag.rsplit("}", 1)[-1]


class ServiceElement(MatcherBase):
    """An iq with a child named "halvermoss", whatever namespace the server gave it."""

    def match(self, stanza):
        return stanza.name == "iq" and any(local_name(child.tag) == "halvermoss" for child in stanza.xml)


class Bot(ComponentXMPP):
    def __init__(self, jid, secret, port, replies, bot_jid):
        super().__init__(jid, secret, "127.0.0.1", port)
        # Given an address, slixmpp still looks up an empty name before connecting; through aiodns that asks
        # the machine's DNS server (and waits for it), through the system's resolver it fails at once.
        self.use_aiodns = False
        self.replies = replies
        self.bot_jid = bot_jid
        self.add_event_handler("session_start", lambda _: out("online", jid))
        self.add_event_handler("disconnected", lambda _: out("disconnected"))
        self.register_handler(Callback("halvermoss", ServiceElement(None), self.on_command))

    def on_command(self, iq):
        if iq["type"] != "set":
            return
        element = next(child for child in iq.xml if local_name(child.tag) == "halvermoss")
        body_element = next((child for child in element if local_name(child.tag) == "body"), None)
        body = body_element.text or "" if body_element is not None else ""
        out("halvermoss", iq["from"], body)
        iq.reply().send()
        reply = next((text for word, text in self.replies if body.startswith(word)), "Please, enter command")
        answer = self.make_iq_set(ito=iq["from"], ifrom=self.bot_jid)
        namespace = element.tag[1:].split("}")[0] if element.tag.startswith("{") else None
        tag = "{%s}" % namespace if namespace else ""
        service = ET.SubElement(answer.xml, tag + "halvermoss")
        ET.SubElement(service, tag + "body").text = reply
        answer.send()


def main():
    args = argparse.ArgumentParser()
    args.add_argument("--domain", required=True)
    args.add_argument("--bot", required=True, help="the bot's JID, which the answers come from")
    args.add_argument("--port", type=int, required=True)
    args.add_argument("--reply", action="append", default=[], help="word=text (\\n in text: a line break)")
    args.add_argument("--lifetime", type=float, default=300)
    opts = args.parse_args()
    secret = os.environ.get("SLIXMPP_COMPONENT_SECRET")
    if secret is None:
        args.error("no secret: set SLIXMPP_COMPONENT_SECRET")
    replies = []
    for entry in opts.reply:
        word, _, text = entry.partition("=")
        replies.append((word, text.replace("\\n", "\n")))
    bot = Bot(opts.domain, secret, opts.port, replies, opts.bot)
    bot.connect()
    try:
        bot.loop.run_until_complete(asyncio.wait_for(bot.disconnected, opts.lifetime))
    except asyncio.TimeoutError:
        out("lifetime_over")
        sys.exit(2)


if __name__ == "__main__":
    main()
