#!/usr/bin/env python3
# mime_parts.py <message file> <folder>: decodes every part of a MIME message with Python's
# email parser into the folder (the text part as "part-<n>.txt", attachments under their file
# names) and prints one line per part: "<content type> <file name> <defects>"; the first line is
# "subject <subject>".
import email
import email.policy
import os
import sys

with open(sys.argv[1], "rb") as f:
    message = email.message_from_binary_file(f, policy=email.policy.compat32)
print("subject", message["Subject"])
print("multipart", message.get_content_type(), len(message.defects))
for n, part in enumerate(message.walk()):
    if part.is_multipart():
        continue
    name = part.get_filename() or "part-%d.txt" % n
    with open(os.path.join(sys.argv[2], name), "wb") as out:
        out.write(part.get_payload(decode=True))
    print(part.get_content_type(), name, len(part.defects))
