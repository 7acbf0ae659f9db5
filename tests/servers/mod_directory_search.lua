-- Test module: the host's directory search (jabber:iq:search, the legacy fields) over every account.
-- Prosody's own vjud module of Debian 12 fails on each search that names no e-mail address (it takes the
-- empty field for an address and the handler ends in an error), so such a search never gets an answer.
--
-- A get returns the instructions and the fields first, last, nick and email. A set finds each account one
-- of whose values holds a given field (two characters or more, case ignored): first and last are the
-- vCard's given and family name, nick its nickname or else the account's name, email its address; an
-- email that is the address of an account finds that account. No usable field is refused with
-- not-acceptable, a search from outside the server with not-allowed.
local st = require "util.stanza";
local usermanager = require "core.usermanager";
local jid_split = require "util.jid".prepped_split;

local xmlns_search = "jabber:iq:search";
local vcards = module:open_store("vcard");
local fields = { "first", "last", "nick", "email" };

module:add_feature(xmlns_search);

-- The account's values of the fields; those its vCard lacks are empty (the nick is then its name).
local function values_of(username)
	local values = { first = "", last = "", nick = username, email = "" };
	local stored = vcards:get(username);
	local vcard = stored and st.deserialize(stored);
	if not vcard then
		return values;
	end
	local name = vcard:get_child("N");
	if name then
		values.first = name:get_child_text("GIVEN") or "";
		values.last = name:get_child_text("FAMILY") or "";
	end
	local nick = vcard:get_child_text("NICKNAME");
	if nick and nick ~= "" then
		values.nick = nick;
	end
	local email = vcard:get_child("EMAIL");
	values.email = email and email:get_child_text("USERID") or "";
	return values;
end

local function matches(values, wanted)
	for field, text in pairs(wanted) do
		if values[field]:lower():find(text, 1, true) then
			return true;
		end
	end
	return false;
end

local function add_item(reply, username, values)
	reply:tag("item", { jid = username .. "@" .. module.host });
	for _, field in ipairs(fields) do
		reply:text_tag(field, values[field]);
	end
	reply:up();
end

module:hook("iq/host/" .. xmlns_search .. ":query", function(event)
	local origin, stanza = event.origin, event.stanza;
	if origin.type ~= "c2s" then
		origin.send(st.error_reply(stanza, "cancel", "not-allowed"));
		return true;
	end
	if stanza.attr.type == "get" then
		local reply = st.reply(stanza):query(xmlns_search)
			:text_tag("instructions", "Fill in one or more fields to search for any matching users.");
		for _, field in ipairs(fields) do
			reply:tag(field):up();
		end
		origin.send(reply);
		return true;
	end
	if stanza.attr.type ~= "set" then
		return true;
	end
	local query = stanza.tags[1];
	local wanted, any = {}, false;
	for _, field in ipairs(fields) do
		local text = (query:get_child_text(field) or ""):lower();
		if #text >= 2 then
			wanted[field], any = text, true;
		end
	end
	if not any then
		origin.send(st.error_reply(stanza, "modify", "not-acceptable", "All fields were empty or too short"));
		return true;
	end
	local reply = st.reply(stanza):query(xmlns_search);
	local node, host = nil, nil;
	if wanted.email then
		node, host = jid_split(wanted.email);
	end
	if node and host == module.host and usermanager.user_exists(node, host) then
		add_item(reply, node, values_of(node));
	else
		for username in usermanager.users(module.host) do
			local values = values_of(username);
			if matches(values, wanted) then
				add_item(reply, username, values);
			end
		end
	end
	origin.send(reply);
	return true;
end);
