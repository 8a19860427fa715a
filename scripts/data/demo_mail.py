#!/usr/bin/env python3
"""Writes the demo mailboxes that scripts/run saves into its Dovecot on the first run: one
file per message under OUT/<user>/<folder>/NNN.eml (the folder in UTF-8), oldest first.

alice@orbalt.test: in INBOX a message from bob with an HTML body, an inline picture (cid:) and
two attachments, Chinese notes from colleagues, and a long run of 60 weekly notes; a sent
reply in 已发送 and a draft in 草稿箱. bob@orbalt.test: a few notes in INBOX and one in
"Sent Messages". Standard library only; the dates are fixed, so every run writes the same.

Usage: demo_mail.py OUT
"""
import base64
import os
import struct
import sys
import zlib
from email.header import Header
from email.utils import format_datetime
from datetime import datetime, timedelta, timezone

CRLF = "\r\n"
START = datetime(2026, 10, 1, 9, 0, tzinfo=timezone(timedelta(hours=8)))


def png(width, height, colour):
    """A plain PNG of one colour with a lighter band across the middle."""
    def row(y):
        band = height // 3 <= y < 2 * height // 3
        c = tuple(min(255, v + 60) for v in colour) if band else colour
        return b"\x00" + bytes(c) * width

    raw = b"".join(row(y) for y in range(height))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def wrap64(data):
    text = base64.b64encode(data).decode()
    return CRLF.join(text[i:i + 76] for i in range(0, len(text), 76))


def encoded(text):
    return Header(text, "utf-8").encode()


def headers(sender, to, subject, when, message_id, extra=()):
    lines = [
        "From: " + sender,
        "To: " + to,
        "Subject: " + encoded(subject),
        "Date: " + format_datetime(when),
        "Message-ID: <%s@orbalt.test>" % message_id,
        "MIME-Version: 1.0",
    ]
    lines.extend(extra)
    return lines


def plain(sender, to, subject, body, when, message_id):
    lines = headers(sender, to, subject, when, message_id,
                    ["Content-Type: text/plain; charset=utf-8",
                     "Content-Transfer-Encoding: base64"])
    return CRLF.join(lines) + CRLF + CRLF + wrap64(body.encode()) + CRLF


def rich(when):
    """bob's report: HTML and text, a picture shown inline, a spreadsheet and a text file."""
    bob = encoded("鲍勃") + " <bob@orbalt.test>"
    alice = encoded("爱丽丝") + " <alice@orbalt.test>"
    html = ("<html><body><p>爱丽丝，你好：</p><p>附件是第三季度的<b>销售报告</b>，"
            "图表如下：</p><p><img src=\"cid:chart@orbalt.test\" alt=\"销售图表\"></p>"
            "<p>另附会议纪要，请查收。</p><p>鲍勃</p></body></html>")
    text = "爱丽丝，你好：\n\n附件是第三季度的销售报告，另附会议纪要，请查收。\n\n鲍勃\n"
    minutes = "会议纪要\n\n1. 第三季度销售回顾\n2. 第四季度目标\n3. 年会安排\n"
    sheet = ("季度,销售额\nQ1,120\nQ2,135\nQ3,160\n").encode()
    parts = headers(bob, alice, "第三季度销售报告", when, "demo-report",
                    ['Content-Type: multipart/mixed; boundary="mixed"'])
    body = [
        "--mixed",
        'Content-Type: multipart/related; boundary="related"',
        "",
        "--related",
        'Content-Type: multipart/alternative; boundary="alt"',
        "",
        "--alt",
        "Content-Type: text/plain; charset=utf-8",
        "Content-Transfer-Encoding: base64",
        "",
        wrap64(text.encode()),
        "--alt",
        "Content-Type: text/html; charset=utf-8",
        "Content-Transfer-Encoding: base64",
        "",
        wrap64(html.encode()),
        "--alt--",
        "--related",
        "Content-Type: image/png",
        "Content-ID: <chart@orbalt.test>",
        "Content-Disposition: inline; filename=chart.png",
        "Content-Transfer-Encoding: base64",
        "",
        wrap64(png(240, 120, (60, 130, 220))),
        "--related--",
        "--mixed",
        'Content-Type: text/csv; name="=?UTF-8?B?%s?="' % base64.b64encode("销售.csv".encode()).decode(),
        "Content-Disposition: attachment; filename*=UTF-8''%E9%94%80%E5%94%AE.csv",
        "Content-Transfer-Encoding: base64",
        "",
        wrap64(sheet),
        "--mixed",
        'Content-Type: text/plain; charset=utf-8; name="minutes.txt"',
        'Content-Disposition: attachment; filename="minutes.txt"',
        "Content-Transfer-Encoding: base64",
        "",
        wrap64(minutes.encode()),
        "--mixed",
        "Content-Type: image/png",
        'Content-Disposition: attachment; filename="photo.png"',
        "Content-Transfer-Encoding: base64",
        "",
        wrap64(png(320, 200, (220, 120, 60))),
        "--mixed--",
    ]
    return CRLF.join(parts) + CRLF + CRLF + CRLF.join(body) + CRLF


def mailboxes():
    alice = "alice@orbalt.test"
    bob = "bob@orbalt.test"
    carol = encoded("卡罗尔") + " <carol@orbalt.test>"
    boxes = {("alice", "INBOX"): [], ("alice", "已发送"): [], ("alice", "草稿箱"): [],
             ("bob", "INBOX"): [], ("bob", "Sent Messages"): []}
    when = START
    # A long mailbox: sixty weekly notes, oldest first.
    for n in range(1, 61):
        boxes[("alice", "INBOX")].append(plain(
            "dave@orbalt.test", alice, "Weekly note %d" % n,
            "Week %d: nothing urgent.\n" % n, when, "demo-week-%d" % n))
        when += timedelta(hours=20)
    for n, (subject, body) in enumerate([
            ("年会节目安排", "请各部门在周五前报名年会节目。"),
            ("办公室搬迁通知", "下周一起搬到新办公室，请提前整理好个人物品。"),
            ("客户回访", "明天上午十点和客户开会，请准备资料。")]):
        boxes[("alice", "INBOX")].append(plain(carol, alice, subject, body, when,
                                              "demo-cn-%d" % n))
        when += timedelta(hours=3)
    boxes[("alice", "INBOX")].append(rich(when))
    boxes[("alice", "已发送")].append(plain(
        alice, bob, "Re: 第三季度销售报告", "收到，谢谢！", when + timedelta(hours=1),
        "demo-reply"))
    boxes[("alice", "草稿箱")].append(plain(
        alice, "carol@orbalt.test", "年会节目（草稿）", "我们部门准备一个合唱。",
        when + timedelta(hours=2), "demo-draft"))
    for n in range(1, 6):
        boxes[("bob", "INBOX")].append(plain(
            alice, bob, "Note %d" % n, "Hello bob, note %d.\n" % n,
            START + timedelta(days=n), "demo-bob-%d" % n))
    boxes[("bob", "Sent Messages")].append(rich(when))
    return boxes


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    for (user, folder), messages in mailboxes().items():
        path = os.path.join(argv[1], user, folder)
        os.makedirs(path, exist_ok=True)
        for i, message in enumerate(messages):
            with open(os.path.join(path, "%03d.eml" % i), "w", newline="") as f:
                f.write(message)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
