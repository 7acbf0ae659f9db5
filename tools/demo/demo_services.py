#!/usr/bin/python3
"""The own service's domain in the demo: an external component (XEP-0114) that owns the domain the client
takes for the service, its telephone gateway and its payment transport, and says plainly what the demo
does not have, so that no entry of the client leads nowhere:

- discovery of the domain (the client's "Credits and services") lists the demo server's services and a
  "Credits" command whose answer says that the demo has no payment service;
- a call to a telephone number at the domain (the dial pad) is told in its chat that the demo has no
  telephone gateway and is rejected at once; a chat message to a number gets the same words;
- every other request is refused at once, so nothing waits for an answer.

One line on standard output per event: "online <domain>", "disco <from> <info|items> <to> <node or ->",
"command <from> <node>", "call <from> <to>", "message <from> <to>", "disconnected". Ends by itself after
--lifetime seconds.
"""

import argparse
import asyncio
import itertools
import os
import sys
from xml.sax.saxutils import escape, quoteattr

from slixmpp.componentxmpp import ComponentXMPP
from slixmpp.xmlstream.handler import Callback
from slixmpp.xmlstream.matcher.base import MatcherBase

DISCO_INFO = "http://jabber.org/protocol/disco#info"
DISCO_ITEMS = "http://jabber.org/protocol/disco#items"
COMMANDS = "http://jabber.org/protocol/commands"
CREDITS_NODE = "credits"

NO_PAYMENT = "The demo has no payment service: credits cannot be bought here."
NO_TELEPHONES = ("The demo has no telephone gateway: telephone numbers cannot be called or written to "
                 "here. Call or write to bob instead.")


def out(*fields):
    print(" ".join(str(f) for f in fields).replace("\\", "\\\\").replace("\n", "\\n"), flush=True)


def local_name(tag):
    return tag.rsplit("}", 1)[-1]


def namespace(tag):
    return tag[1:].split("}")[0] if tag.startswith("{") else ""


def child(stanza, name):
    return next((c for c in stanza.xml if local_name(c.tag) == name), None)


class Stanzas(MatcherBase):
    """Every stanza of one kind, whatever namespace the server gave it."""

    def match(self, stanza):
        return stanza.name == self._criteria


class DemoServices(ComponentXMPP):
    def __init__(self, domain, secret, port, server_domain):
        super().__init__(domain, secret, "127.0.0.1", port)
        self.domain = domain
        self.server_domain = server_domain
        self.ids = itertools.count(1)
        self.add_event_handler("session_start", lambda _: out("online", domain))
        self.add_event_handler("disconnected", lambda _: out("disconnected"))
        self.register_handler(Callback("demo iq", Stanzas("iq"), self.on_iq))
        self.register_handler(Callback("demo message", Stanzas("message"), self.on_message))

    def answer(self, iq, kind, payload=""):
        self.send_raw("<iq type=%s id=%s to=%s from=%s>%s</iq>" % (
            quoteattr(kind), quoteattr(iq["id"]), quoteattr(str(iq["from"])), quoteattr(str(iq["to"])), payload))

    def refuse(self, iq):
        self.answer(iq, "error", "<error type='cancel'><service-unavailable "
                                 "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error>")

    def tell(self, sender, to, text):
        self.send_raw("<message type='chat' from=%s to=%s><body>%s</body></message>" % (
            quoteattr(sender), quoteattr(to), escape(text)))

    def on_iq(self, iq):
        kind = iq["type"]
        if kind not in ("get", "set"):
            return
        query = child(iq, "query")
        command = child(iq, "command")
        session = child(iq, "session")
        if kind == "get" and query is not None and namespace(query.tag) in (DISCO_INFO, DISCO_ITEMS):
            self.on_disco(iq, query)
        elif kind == "set" and command is not None and namespace(command.tag) == COMMANDS:
            self.on_command(iq, command)
        elif kind == "set" and session is not None:
            self.on_session(iq, session)
        else:
            self.refuse(iq)

    def on_disco(self, iq, query):
        node = query.get("node") or ""
        info = namespace(query.tag) == DISCO_INFO
        out("disco", iq["from"], "info" if info else "items", iq["to"], node or "-")
        if iq["to"].user or node not in ("", CREDITS_NODE):
            self.refuse(iq)
            return
        node_attribute = " node=%s" % quoteattr(node) if node else ""
        if info and node == CREDITS_NODE:
            body = ("<identity category='automation' type='command-node' name='Credits'/>"
                    "<feature var=%s/><feature var=%s/>" % (quoteattr(COMMANDS), quoteattr(DISCO_INFO)))
        elif info:
            body = ("<identity category='directory' type='services' name='Demo services'/>"
                    "<feature var=%s/><feature var=%s/>" % (quoteattr(DISCO_INFO), quoteattr(DISCO_ITEMS)))
        elif node == CREDITS_NODE:
            body = ""
        else:
            body = ("<item jid=%s name=%s/><item jid=%s node=%s name=%s/>" % (
                quoteattr(self.server_domain), quoteattr("The demo server's services"), quoteattr(self.domain),
                quoteattr(CREDITS_NODE), quoteattr("Credits (none in the demo)")))
        self.answer(iq, "result", "<query xmlns=%s%s>%s</query>" % (
            quoteattr(DISCO_INFO if info else DISCO_ITEMS), node_attribute, body))

    def on_command(self, iq, command):
        node = command.get("node") or ""
        out("command", iq["from"], node or "-")
        if iq["to"].user or node != CREDITS_NODE:
            self.refuse(iq)
            return
        self.answer(iq, "result", "<command xmlns=%s node=%s sessionid=%s status='completed'>"
                                  "<note type='info'>%s</note></command>" % (
                                      quoteattr(COMMANDS), quoteattr(node), quoteattr("demo-%d" % next(self.ids)),
                                      escape(NO_PAYMENT)))

    def on_session(self, iq, session):
        # Every session stanza is acknowledged; an offered call hears why it ends, then ends.
        self.answer(iq, "result")
        if session.get("type") != "initiate" or not iq["to"].user:
            return
        out("call", iq["from"], iq["to"])
        self.tell(str(iq["to"].bare), str(iq["from"]), NO_TELEPHONES)
        self.send_raw("<iq type='set' id=%s to=%s from=%s><session xmlns=%s type='reject' id=%s initiator=%s/>"
                      "</iq>" % (quoteattr("demo-%d" % next(self.ids)), quoteattr(str(iq["from"])),
                                 quoteattr(str(iq["to"])), quoteattr(namespace(session.tag)),
                                 quoteattr(session.get("id") or ""), quoteattr(session.get("initiator") or "")))

    def on_message(self, message):
        if message["type"] not in ("chat", "normal") or child(message, "body") is None or not message["to"].user:
            return
        out("message", message["from"], message["to"])
        self.tell(str(message["to"].bare), str(message["from"]), NO_TELEPHONES)


def main():
    args = argparse.ArgumentParser()
    args.add_argument("--domain", required=True, help="the domain the client takes for the service")
    args.add_argument("--server-domain", required=True, help="the demo server's own domain")
    args.add_argument("--port", type=int, required=True)
    args.add_argument("--lifetime", type=float, default=86400)
    opts = args.parse_args()
    secret = os.environ.get("SLIXMPP_COMPONENT_SECRET")
    if secret is None:
        args.error("no secret: set SLIXMPP_COMPONENT_SECRET")
    services = DemoServices(opts.domain, secret, opts.port, opts.server_domain)
    services.connect()
    try:
        services.loop.run_until_complete(asyncio.wait_for(services.disconnected, opts.lifetime))
    except asyncio.TimeoutError:
        out("lifetime_over")
        sys.exit(2)


if __name__ == "__main__":
    main()
