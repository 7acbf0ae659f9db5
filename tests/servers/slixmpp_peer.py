#!/usr/bin/python3
"""The other side of a conversation in tests: signs in with slixmpp, prints each event as one line on
standard output, and carries out the commands written to a FIFO, one per line:

    message <to> <body>        a chat message
    chatstate <to> <state>     a bare chat-state notification (composing, active, paused, ...)
    presence <show> [status]   a broadcast presence (show: available, away, chat, dnd, xa)
    subscribe <jid>            a subscription request
    raw <xml>                  any stanza, sent as it is
    iq <to> <type> [<xml>]     an iq (get or set) with the payload; its answer becomes an event
    vcard <file|-> [full name] publishes the own vCard with the full name and the file's bytes as PNG photo
                               ("-": no photo); then "vcard_published <sha1 of the photo or ->"
    photo <sha1>               a broadcast presence advertising the photo's hash (vcard-temp:x:update)
    join <room>/<nick> [pw]    enters a multi-user chat room with that nick (and password)
    leave <room>               leaves the room
    groupchat <room> <body>    a message to the room
    subject <room> <text>      sets the room's subject
    nick <room> <new nick>     changes the own nick in the room
    kick <room> <nick> [why]   a moderator's kick of the occupant, with the reason; its answer becomes an
                               iq event
    echo <prefix>              from now on, answers each chat message with the prefix and its body
    repeat <count> <command>   carries out the command count times, each "{n}" in it replaced by 1, 2, ...
    big <size> <command>       carries out the command with each "{big}" in it replaced by a text of size
                               characters (words of "lorem " over and over), for texts a FIFO cannot carry
    quit                       close the stream and end

Events: "online <full jid>", "failed_auth", "message <from> <type> <body>", "subject <from> <text>",
"room_codes <from> <type> <code> ..." (a room presence's status codes, after its presence line),
"message_error <from> <condition>",
"chatstate <from> <state>", "presence <from> <type> <show> <status>", "subscribe <from>",
"halvermoss <from> <body>", "iq_result <from> <xml>", "iq_error <from> <condition>", "iq_timeout <to>",
"subscribed <from>", "unsubscribe <from>", "unsubscribed <from>",
"photo <from> <sha1 or ->" (a presence advertising a photo hash, after its presence line),
"vcard_published <sha1>", "vcard_failed", "disconnected". Newlines inside texts are written as \\n.
Subscription requests are accepted. Like the service's bot, the peer acknowledges an iq set carrying the
service's session element and answers it with one of its own whose body is "re: " + the command.
The process ends by itself after --lifetime seconds whatever happens.
"""

import argparse
import asyncio
import hashlib
import os
import sys
import xml.etree.ElementTree as ET

import slixmpp
from slixmpp.exceptions import IqError, IqTimeout
from slixmpp.xmlstream.handler import Callback
from slixmpp.xmlstream.matcher import MatchXPath


def out(*fields):
    text = " ".join(str(f) for f in fields).replace("\\", "\\\\").replace("\n", "\\n")
    print(text, flush=True)


class Peer(slixmpp.ClientXMPP):
    def __init__(self, jid, password):
        super().__init__(jid, password)
        # Given an address, slixmpp still looks up an empty name before connecting; through aiodns that asks
        # the machine's DNS server (and waits for it), through the system's resolver it fails at once.
        self.use_aiodns = False
        self.register_plugin("xep_0085")
        self.nicks = {}
        self.auto_authorize = True
        self.auto_subscribe = True
        self.echo_prefix = None
        self.add_event_handler("session_start", self.on_start)
        self.add_event_handler("failed_auth", lambda _: out("failed_auth"))
        self.add_event_handler("message", self.on_message)
        self.add_event_handler("chatstate", lambda m: out("chatstate", m["from"], m["chat_state"]))
        self.add_event_handler("presence_subscribe", lambda p: out("subscribe", p["from"].bare))
        self.add_event_handler("presence_subscribed", lambda p: out("subscribed", p["from"].bare))
        self.add_event_handler("presence_unsubscribe", lambda p: out("unsubscribe", p["from"].bare))
        self.add_event_handler("presence_unsubscribed", lambda p: out("unsubscribed", p["from"].bare))
        self.add_event_handler("presence", self.on_presence)
        self.add_event_handler("disconnected", lambda _: out("disconnected"))
        self.register_handler(Callback("halvermoss", MatchXPath("{jabber:client}iq/{jabber:client}halvermoss"),
                                       self.on_halvermoss))
        # The client's own message event needs a body: a room's subject and a message error come without.
        self.register_handler(Callback("subject", MatchXPath("{jabber:client}message/{jabber:client}subject"),
                                       self.on_subject))
        self.register_handler(Callback("message_error", MatchXPath("{jabber:client}message/{jabber:client}error"),
                                       lambda m: out("message_error", m["from"], m["error"]["condition"])))
        self.register_handler(Callback("session", MatchXPath("{jabber:client}iq/{http://www.google.com/session}session"),
                                       self.on_session))

    async def on_start(self, _):
        self.send_presence()
        await self.get_roster()
        out("online", self.boundjid.full)

    def on_message(self, msg):
        if msg["body"]:
            out("message", msg["from"], msg["type"], msg["body"])
            if self.echo_prefix is not None and msg["type"] in ("chat", "normal"):
                self.send_message(mto=msg["from"], mbody=self.echo_prefix + msg["body"], mtype="chat")

    def on_subject(self, msg):
        subject = msg.xml.findtext("{jabber:client}subject")
        if subject and msg["type"] == "groupchat":
            out("subject", msg["from"], subject)

    def on_halvermoss(self, iq):
        if iq["type"] != "set":
            return
        element = iq.xml.find("{jabber:client}halvermoss")
        body = element.findtext("{jabber:client}body") or ""
        out("halvermoss", iq["from"], body)
        iq.reply().send()
        answer = self.make_iq_set(ito=iq["from"])
        answer.xml.append(ET.fromstring("<halvermoss xmlns='jabber:client'><body/></halvermoss>"))
        answer.xml.find("{jabber:client}halvermoss/{jabber:client}body").text = "re: " + body
        answer.send()

    def on_session(self, iq):
        # Call signalling: printed whole and acknowledged, so a test can play the other end of a call.
        if iq["type"] != "set":
            return
        element = iq.xml.find("{http://www.google.com/session}session")
        out("session", iq["from"], element.get("type"), ET.tostring(element, encoding="unicode"))
        iq.reply().send()

    def on_presence(self, pres):
        if pres["type"] in ("subscribe", "subscribed", "unsubscribe", "unsubscribed"):
            return
        out("presence", pres["from"], pres["type"], pres["show"] or "-", pres["status"])
        update = pres.xml.find("{vcard-temp:x:update}x")
        if update is not None:
            out("photo", pres["from"], update.findtext("{vcard-temp:x:update}photo") or "-")
        room = pres.xml.find("{http://jabber.org/protocol/muc#user}x")
        if room is not None:
            codes = [s.get("code") for s in room.findall("{http://jabber.org/protocol/muc#user}status")]
            out("room_codes", pres["from"], pres["type"], *codes)

    def join_room(self, target, password):
        room, _, nick = target.partition("/")
        self.nicks[room] = nick
        presence = self.make_presence(pto=target)
        x = ET.SubElement(presence.xml, "{http://jabber.org/protocol/muc}x")
        if password:
            ET.SubElement(x, "{http://jabber.org/protocol/muc}password").text = password
        presence.send()

    def kick(self, room, nick, reason):
        query = ("<query xmlns='http://jabber.org/protocol/muc#admin'><item role='none'/></query>")
        payload = ET.fromstring(query)
        item = payload.find("{http://jabber.org/protocol/muc#admin}item")
        item.set("nick", nick)
        if reason:
            ET.SubElement(item, "{http://jabber.org/protocol/muc#admin}reason").text = reason
        asyncio.ensure_future(self.ask(room, "set", ET.tostring(payload, encoding="unicode")))

    def use_avatars(self):
        # Only on demand: the avatar plugins ask for the own vCard and stamp every presence.
        if "xep_0153" not in self.plugin:
            self.register_plugin("xep_0054")
            self.register_plugin("xep_0153")

    async def publish_vcard(self, path, name):
        self.use_avatars()
        vcard = self.plugin["xep_0054"].make_vcard()
        if name:
            vcard["FN"] = name
        photo_hash = "-"
        if path != "-":
            with open(path, "rb") as photo:
                data = photo.read()
            vcard["PHOTO"]["TYPE"] = "image/png"
            vcard["PHOTO"]["BINVAL"] = data
            photo_hash = hashlib.sha1(data).hexdigest()
        try:
            await self.plugin["xep_0054"].publish_vcard(vcard=vcard, timeout=10)
            out("vcard_published", photo_hash)
        except (IqError, IqTimeout):
            out("vcard_failed")

    async def advertise_photo(self, photo_hash):
        self.use_avatars()
        await self.plugin["xep_0153"].api["set_hash"](self.boundjid, args=photo_hash)
        self.send_presence()

    async def ask(self, to, kind, payload):
        iq = self.make_iq(id=self.new_id(), ito=to, itype=kind)
        if payload:
            iq.append(ET.fromstring(payload))
        try:
            answer = await iq.send(timeout=10)
            out("iq_result", answer["from"], str(answer))
        except IqError as error:
            out("iq_error", error.iq["from"], error.iq["error"]["condition"])
        except IqTimeout:
            out("iq_timeout", to)

    def command(self, line):
        verb, _, rest = line.partition(" ")
        if verb == "message":
            to, _, body = rest.partition(" ")
            self.send_message(mto=to, mbody=body, mtype="chat")
        elif verb == "chatstate":
            to, _, state = rest.partition(" ")
            msg = self.make_message(mto=to, mtype="chat")
            msg["chat_state"] = state
            msg.send()
        elif verb == "presence":
            show, _, status = rest.partition(" ")
            self.send_presence(pshow=None if show == "available" else show, pstatus=status or None)
        elif verb == "subscribe":
            self.send_presence(pto=rest, ptype="subscribe")
        elif verb == "raw":
            self.send_raw(rest)
        elif verb == "iq":
            to, _, rest = rest.partition(" ")
            kind, _, payload = rest.partition(" ")
            asyncio.ensure_future(self.ask(to, kind, payload))
        elif verb == "vcard":
            path, _, name = rest.partition(" ")
            asyncio.ensure_future(self.publish_vcard(path, name))
        elif verb == "photo":
            asyncio.ensure_future(self.advertise_photo(rest))
        elif verb == "join":
            target, _, password = rest.partition(" ")
            self.join_room(target, password)
        elif verb == "leave":
            self.send_presence(pto=rest + "/" + self.nicks.pop(rest, ""), ptype="unavailable")
        elif verb == "groupchat":
            room, _, body = rest.partition(" ")
            self.send_message(mto=room, mbody=body, mtype="groupchat")
        elif verb == "subject":
            room, _, text = rest.partition(" ")
            msg = self.make_message(mto=room, mtype="groupchat")
            ET.SubElement(msg.xml, "{jabber:client}subject").text = text
            msg.send()
        elif verb == "nick":
            room, _, nick = rest.partition(" ")
            self.nicks[room] = nick
            self.send_presence(pto=room + "/" + nick)
        elif verb == "kick":
            room, _, rest = rest.partition(" ")
            nick, _, reason = rest.partition(" ")
            self.kick(room, nick, reason)
        elif verb == "echo":
            self.echo_prefix = rest
        elif verb == "repeat":
            count, _, command = rest.partition(" ")
            for n in range(1, int(count) + 1):
                self.command(command.replace("{n}", str(n)))
        elif verb == "big":
            size, _, command = rest.partition(" ")
            text = ("lorem " * (int(size) // 6 + 1))[:int(size)]
            self.command(command.replace("{big}", text))
        elif verb == "quit":
            self.disconnect()
        else:
            out("unknown_command", verb)


def main():
    args = argparse.ArgumentParser()
    args.add_argument("--jid", required=True)
    args.add_argument("--password", help="else the environment's SLIXMPP_PEER_PASSWORD, which other users "
                      "of the machine cannot read")
    args.add_argument("--port", type=int, required=True)
    args.add_argument("--mode", choices=["starttls", "direct", "plain"], default="starttls")
    args.add_argument("--ca", required=True)
    args.add_argument("--commands", required=True, help="FIFO to read commands from")
    args.add_argument("--lifetime", type=float, default=120)
    opts = args.parse_args()

    password = opts.password if opts.password is not None else os.environ.get("SLIXMPP_PEER_PASSWORD")
    if password is None:
        args.error("no password: give --password or set SLIXMPP_PEER_PASSWORD")
    peer = Peer(opts.jid, password)
    peer.ca_certs = opts.ca
    if opts.mode == "plain":
        peer.enable_starttls = False
        peer["feature_mechanisms"].unencrypted_plain = True
    # Read-write keeps a writer on the FIFO, so it never reads as ended between commands.
    fifo = os.open(opts.commands, os.O_RDWR | os.O_NONBLOCK)
    pending = b""

    def readable():
        nonlocal pending
        pending += os.read(fifo, 65536)
        while b"\n" in pending:
            line, pending = pending.split(b"\n", 1)
            if line:
                peer.command(line.decode("utf-8"))

    peer.loop.add_reader(fifo, readable)
    peer.connect(address=("127.0.0.1", opts.port), use_ssl=opts.mode == "direct",
                 force_starttls=opts.mode == "starttls", disable_starttls=opts.mode != "starttls")
    try:
        peer.loop.run_until_complete(asyncio.wait_for(peer.disconnected, opts.lifetime))
    except asyncio.TimeoutError:
        out("lifetime_over")
        sys.exit(2)


if __name__ == "__main__":
    main()
