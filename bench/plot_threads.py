#!/usr/bin/python3
# SPDX-License-Identifier: BSD-2-Clause
"""Plots a txw2threadbench --csv file: latency and speed-up of one frame
against threads, ours in both modes (paced, back to back) and the peers at
their thread count. Needs matplotlib from Debian (python3-matplotlib, for /usr/bin/python3).

Usage: plot_threads.py TABLE.csv OUTPUT.png
"""
import csv
import sys
from collections import defaultdict

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

MODES = [("paced", "-", "o"), ("back-to-back", "--", "s")]
PEER_COLOURS = {"openjpeg": "tab:orange", "grok": "tab:green"}


def read(path):
    # rows[case][decoder][mode] = [(threads, median ms)]
    rows = defaultdict(lambda: defaultdict(lambda: defaultdict(list)))
    with open(path, newline="") as f:
        for row in csv.DictReader(f):
            rows[row["case"]][row["decoder"]][row["mode"]].append(
                (int(row["threads"]), float(row["median_ms"])))
    return rows


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    rows = read(sys.argv[1])
    cases = list(rows)
    fig, axes = plt.subplots(2, len(cases), figsize=(4.2 * len(cases), 7.5), squeeze=False)
    for column, case in enumerate(cases):
        latency, speed = axes[0][column], axes[1][column]
        ours = rows[case]["txw2"]
        most = 1
        for mode, style, marker in MODES:
            points = sorted(ours.get(mode, []))
            if not points:
                continue
            threads = [t for t, _ in points]
            ms = [m for _, m in points]
            most = max(most, threads[-1])
            latency.plot(threads, ms, style, marker=marker, color="tab:blue", label=f"txw2 {mode}")
            if threads[0] == 1:
                speed.plot(threads, [ms[0] / m for m in ms], style, marker=marker, color="tab:blue",
                           label=f"txw2 {mode}")
            for peer, colour in PEER_COLOURS.items():
                for t, m in rows[case].get(peer, {}).get(mode, []):
                    latency.plot([t], [m], marker=marker, linestyle="none", color=colour,
                                 label=f"{peer} {mode}")
                    if threads[0] == 1:
                        speed.plot([t], [ms[0] / m], marker=marker, linestyle="none", color=colour,
                                   label=f"{peer} {mode} (against our one thread)")
        speed.plot([1, most], [1, most], ":", color="grey", label="N x")
        latency.set_title(case)
        latency.set_xlabel("threads")
        latency.set_ylabel("median ms per frame")
        latency.set_ylim(bottom=0)
        speed.set_xlabel("threads")
        speed.set_ylabel("speed-up over our one thread")
        for axis in (latency, speed):
            axis.grid(True, alpha=0.3)
    handles, labels = [], []
    for axis in axes.flat:
        for h, l in zip(*axis.get_legend_handles_labels()):
            if l not in labels:
                handles.append(h)
                labels.append(l)
    fig.legend(handles, labels, loc="lower center", ncol=3, fontsize="small")
    fig.tight_layout(rect=(0, 0.12, 1, 1))
    fig.savefig(sys.argv[2], dpi=90)


if __name__ == "__main__":
    main()
