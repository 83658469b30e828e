#!/usr/bin/env python3
"""reply_share.py MBOX PARENTS: the share of replies in MBOX (an export of
make_reply_archive's packets) whose In-Reply-To: names the parent PARENTS
gives them. Every message of the archive has a date of its own, so the
dates tie the two together. Prints replies=, right= and share= lines."""
import email.policy
import email.utils
import mailbox
import sys


def iso(date_header):
    return email.utils.parsedate_to_datetime(str(date_header)).strftime('%Y-%m-%dT%H:%M:%S')


def main(mbox_path, parents_path):
    truth = {}
    with open(parents_path) as lines:
        for line in lines:
            own, parent = line.split()
            truth[own] = parent
    date_of = {}
    answers = {}
    for message in mailbox.mbox(mbox_path, factory=None):
        parsed = email.message_from_bytes(message.as_bytes(), policy=email.policy.default)
        date = iso(parsed['Date'])
        date_of[str(parsed['Message-ID'])] = date
        answers[date] = str(parsed.get('In-Reply-To', ''))
    replies = [own for own, parent in truth.items() if parent != '-']
    right = sum(1 for own in replies if date_of.get(answers.get(own)) == truth[own])
    print('replies=%d' % len(replies))
    print('right=%d' % right)
    print('share=%.4f' % (right / len(replies) if replies else 0))


if __name__ == '__main__':
    if len(sys.argv) != 3:
        sys.exit('usage: reply_share.py MBOX PARENTS')
    main(sys.argv[1], sys.argv[2])
