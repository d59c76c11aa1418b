#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes the seed inputs of the WSJT-X datagram reader (corpus/wsjtx); the first byte of each
picks how the rest is sent (see wsjtx_fuzz.cpp). Run it after changing a seed here; the files
it writes are committed."""
import os
import struct

here = os.path.dirname(os.path.abspath(__file__))
out = os.path.join(here, "corpus", "wsjtx")
os.makedirs(out, exist_ok=True)

NOW = 1814032800  # the fuzz target's clock: Field Day 2027, 18:00 UTC


def text(s):
    b = s.encode() if isinstance(s, str) else s
    return struct.pack(">I", len(b)) + b


def header(kind, schema=3):
    return struct.pack(">III", 0xADBCCBDA, schema, kind) + text("WSJT-X")


def date_time(t):
    return struct.pack(">qIB", t // 86400 + 2440588, t % 86400 * 1000, 1)


def field(name, value):
    return "<%s:%d>%s " % (name, len(value), value)


def adif(call="K1ABC", band="20m", klass="2A", sect="CT"):
    return ("<adif_ver:5>3.1.0 <programid:6>WSJT-X <EOH>\n" + field("call", call) +
            field("qso_date", "20270626") + field("time_on", "175845") +
            field("qso_date_off", "20270626") + field("time_off", "175950") +
            field("band", band) + field("freq", "14.075512") + field("class", klass) +
            field("arrl_sect", sect) + "<eor>")


def qso_body(call="K1ABC", hz=14075512, exchange="2A CT"):
    t = NOW - 60
    return (date_time(t) + text(call) + text("FN31") + struct.pack(">Q", hz) + text("FT8") +
            text("-10") + text("-12") + text("100") + struct.pack(">I", 0xFFFFFFFF) + text("") +
            date_time(t - 75) + text("") + text("W1AW") + text("FN31") + text("1D EMA") +
            text(exchange) + text(""))


def seed(name, data):
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)


seed("adif_datagram", b"\0" + header(12) + text(adif()))
seed("qso_datagram", b"\0" + header(5) + qso_body())
seed("heartbeat", b"\0" + header(0) + struct.pack(">I", 3) + text("2.6.1") + text(""))
seed("adif_text", b"\1" + adif().encode())
seed("adif_srx", b"\1" + ("<call:4>W1AW <qso_date:8>20270626 <time_on:4>1700 <freq:6>7.0740 "
                          "<srx_string:6>12B IL <eor>").encode())
seed("adif_warc", b"\1" + adif(band="30m").encode())
seed("qso_body", b"\2" + qso_body())
seed("qso_old", b"\2" + qso_body()[:-40])
seed("qso_offset", b"\2" + struct.pack(">qIBi", NOW // 86400 + 2440588, 0, 2, -3600) +
     qso_body()[13:])
