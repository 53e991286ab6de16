#!/usr/bin/env python3
"""Writes a JSON list of forge-like issues of about the given size in MB.

Usage: gen_issues.py SIZE_MB OUT_FILE
Deterministic: the same size gives the same bytes.
"""
import json
import random
import sys

WORDS = ("fix crash when parsing config on startup add retry to upload path slow query in dashboard "
         "refactor cache layer docs typo login fails with sso token expired wrong timezone in report "
         "flaky test on ci memory leak under load 日本語 のテスト émigré naïve café").split()
LABELS = [("bug", "ee0701"), ("enhancement", "84b6eb"), ("question", "cc317c"), ("security", "e11d21"),
          ("docs", "0052cc"), ("wontfix", "ffffff")]


def sentence(rng, lo, hi):
    return " ".join(rng.choice(WORDS) for _ in range(rng.randint(lo, hi)))


def stamp(rng):
    return "2024-%02d-%02dT%02d:%02d:%02dZ" % (rng.randint(1, 12), rng.randint(1, 28), rng.randint(0, 23),
                                               rng.randint(0, 59), rng.randint(0, 59))


def user(rng):
    n = rng.randint(1, 500)
    return {"id": n, "login": "user%d" % n, "full_name": "User %d" % n, "email": "user%d@example.dev" % n,
            "avatar_url": "https://code.example.dev/avatars/%032x" % rng.getrandbits(128),
            "html_url": "https://code.example.dev/user%d" % n, "language": "en-US", "is_admin": n == 1,
            "created": stamp(rng), "restricted": False, "active": True, "followers_count": rng.randint(0, 90)}


def issue(rng, number):
    body_lines = [sentence(rng, 4, 16) for _ in range(rng.randint(1, 8))]
    labels = [{"id": i + 1, "name": name, "color": color, "description": sentence(rng, 2, 6), "exclusive": False}
              for i, (name, color) in enumerate(rng.sample(LABELS, rng.randint(0, 3)))]
    state = "open" if rng.random() < 0.4 else "closed"
    base = "https://code.example.dev/api/v1/repos/ostrel/app/issues/%d" % number
    return {
        "id": 100000 + number, "url": base, "html_url": base.replace("/api/v1/repos", ""), "number": number,
        "user": user(rng), "original_author": "", "original_author_id": 0, "title": sentence(rng, 3, 10),
        "body": "\n".join(body_lines), "ref": "", "assets": [], "labels": labels,
        "milestone": None if rng.random() < 0.7 else {"id": rng.randint(1, 9), "title": "v1.%d" % rng.randint(0, 9),
                                                      "state": "open", "open_issues": rng.randint(0, 40)},
        "assignee": None, "assignees": None, "state": state, "is_locked": False, "comments": rng.randint(0, 30),
        "created_at": stamp(rng), "updated_at": stamp(rng), "closed_at": None if state == "open" else stamp(rng),
        "due_date": None, "pull_request": None,
        "repository": {"id": 7, "name": "app", "owner": "ostrel", "full_name": "ostrel/app"}, "pin_order": 0,
    }


def main():
    size = float(sys.argv[1]) * 1024 * 1024
    rng = random.Random(20261215)
    with open(sys.argv[2], "w", encoding="utf-8") as out:
        out.write("[")
        written, number = 1, 1
        while written < size:
            text = ("," if number > 1 else "") + json.dumps(issue(rng, number), ensure_ascii=False)
            out.write(text)
            written += len(text.encode("utf-8"))
            number += 1
        out.write("]\n")


if __name__ == "__main__":
    main()
