"""The English interface texts by number: text n becomes line n of the language file.

Numbers without a text stay empty lines. A two-character backslash-n marks a line break inside a text (the
program turns it into a line feed when it loads the file). Texts are plain ASCII.
"""

LINES = 624

TEXTS = {
    # Common buttons.
    1: "Back",
    2: "Ok",
    3: "Stop",
    4: "Cancel",
    5: "Select",
    6: "Save",
    # Adding contacts: prompts and errors.
    28: "Enter the address of your friend.\\nExample: friend@example.org",
    30: "Enter the Gmail address of your friend.\\nExample: friend@gmail.com",
    32: "Enter the phone number with its country code.\\nExample: +14155550100",
    34: "This address is not valid.\\nPlease check it and try again.",
    36: "This contact is already in your list.\\nType its name in the search box to find it.",
    38: "The request could not be sent.\\nPlease check your connection and try again.",
    40: "Your friend appears in the list once the request is accepted.\\nUntil then it is shown as waiting.",
    42: "Enter one address per line.\\nYou can add several friends at once.",
    # Menu, settings and common words.
    43: "Menu",
    44: "Settings",
    45: "Exit",
    46: "Yes",
    47: "No",
    48: "Version",
    49: "Size",
    # Balance and payment.
    52: "Your balance is too low for this call.\\nPlease add credits to your account.",
    # Rooms and the invitation question.
    77: "Room:",
    78: "Host:",
    79: "Nick:",
    96: "Custom message",
    99: "Invitation",
    100: "wants to add you as a friend. Accept invitation?",
    # Sign-in and account.
    106: "JID:",
    109: "Sign In",
    110: "Connection settings",
    113: "Account type:",
    114: "Password:",
    119: "Wrong username. Use the form name@server, for example alice@example.org",
    120: "Wrong username. Use your Quorvalen name, for example alice",
    121: "Wrong username. Use your Gmail address, for example alice@gmail.com",
    126: "Could not connect to the server.\\nPlease check your Internet connection.\\n"
         "The program tries again in a moment.",
    127: "Gmail username:",
    128: "Username:",
    # Menu and command names.
    143: "Chat",
    146: "Call",
    152: "Show offline",
    155: "Sort by name",
    157: "Sign out",
    170: "Add",
    179: "Topic",
    # Progress, room events and room errors.
    196: "Connecting",
    198: "has set the topic to:",
    199: "The topic is:",
    200: "has joined",
    201: "has left",
    202: "is now known as",
    203: "has been kicked off",
    204: "has been banned",
    211: "Username already exists!",
    212: "Wrong password or username!",
    213: "Loading contacts",
    229: "Password required",
    230: "You are banned in this room",
    231: "Room does not exists",
    232: "You can't create a room on this server",
    233: "Reserved room nick must be used",
    234: "This room is members-only",
    235: "Nickname is already in use by another occupant",
    236: "Maximum number of users has been reached in this room",
    # Presence names.
    251: "Online",
    252: "Free for chat",
    253: "Do Not Disturb",
    254: "Away",
    255: "Not available",
    # Room moderation.
    280: "Kick",
    281: "Ban",
    339: "Error",
    388: "Available",
    389: "Busy",
    416: "Invisible",
    430: "Authorizing",
    476: "Change nick",
    506: "Nickname",
    508: "Role",
    509: "Affiliation",
    510: "Offline",
    514: "The connection to the server was lost.\\nReconnecting automatically.",
    515: "History is kept on this computer only.\\nDelete it to free disk space.",
    # Calls, notifications, connection security and voice settings.
    541: "The microphone could not be opened.\\nCheck that no other program is using it.",
    551: "Reconnecting",
    607: "Video call",
    613: "Compression (if available)",
    614: "TLS (if available)",
    615: "TLS (always)",
    616: "SSL (always)",
    617: "Without encryption",
    618: "Encryption:",
    620: "Voice settings",
    621: "Codec:",
    622: "PCMX",
    623: "Speex\t",
}


def file_text():
    """The language file: LINES lines, each ended by CR LF."""
    assert all(0 <= n < LINES for n in TEXTS)
    for n, text in TEXTS.items():
        assert text.isascii() and "\r" not in text and "\n" not in text, n
    return "".join(TEXTS.get(n, "") + "\r\n" for n in range(LINES))


# The languages offered: code and the language's own name.
LANGUAGES = [
    ("en", "English"),
    ("ru", "Русский"),
    ("de", "Deutsch"),
    ("uk", "Українська"),
    ("id", "Bahasa Indonesia"),
    ("zh", "中文（简体）"),
    ("pl", "Polski"),
    ("ar", "العربية"),
    ("fr", "Français"),
    ("ro", "Română"),
    ("az", "Azərbaycan dili"),
    ("lt", "Lietuvių"),
    ("tr", "Türkçe"),
    ("fa", "فارسی"),
    ("cs", "Čeština"),
    ("es", "Español"),
]


def language_list_text():
    return "#\r\n" + "".join(f"{code}\t{name}\r\n" for code, name in LANGUAGES)
