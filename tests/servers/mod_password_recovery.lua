-- Test module: answers the password-recovery query (jabber:iq:passwordrecovery) of a client that has not
-- signed in. A get returns the form; a set naming an existing account is accepted (as if a reset message
-- had gone out); any other name is refused with item-not-found.
local st = require "util.stanza";
local usermanager = require "core.usermanager";
local nodeprep = require "util.encodings".stringprep.nodeprep;

local xmlns_recovery = "jabber:iq:passwordrecovery";

module:hook("stanza/iq/" .. xmlns_recovery .. ":query", function(event)
	local session, stanza = event.origin, event.stanza;
	if session.type ~= "c2s_unauthed" then
		session.send(st.error_reply(stanza, "cancel", "service-unavailable"));
		return true;
	end
	if stanza.attr.type == "get" then
		session.send(st.reply(stanza):query(xmlns_recovery)
			:text_tag("instructions", "Enter the name of your account.")
			:tag("username"):up());
		return true;
	end
	local username = nodeprep(stanza.tags[1]:get_child_text("username") or "");
	if username and username ~= "" and usermanager.user_exists(username, module.host) then
		session.send(st.reply(stanza));
	else
		session.send(st.error_reply(stanza, "cancel", "item-not-found", "No such account."));
	end
	return true;
end);
