#!/usr/bin/env python3
"""The README's recipes, run as a user runs them.

Each block the README marks with a line "<!-- tested: NAME -->" right above it is taken from the
README as printed (one source: nothing here repeats it) and run; a fragment is completed around
its lines, which stay verbatim. The programs of the build are put on PATH under their own names
(through the emulator in a cross build), as an installed prefix puts them there.
"""
import argparse
import os
import re
import shutil
import stat
import subprocess
import sys


def fail(message):
    print(message, file=sys.stderr)
    sys.exit(1)


def snippet(readme, name):
    """The text of the fenced block right after the marker NAME, without its fences."""
    with open(readme, encoding="utf-8") as f:
        text = f.read()
    pattern = re.compile(r"^<!-- tested: " + re.escape(name) + r" -->\n```[^\n]*\n(.*?)^```$", re.M | re.S)
    found = pattern.findall(text)
    if len(found) != 1:
        fail(f"the README has {len(found)} blocks marked '<!-- tested: {name} -->' right above a fenced block, not one")
    return found[0]


def tool_folder(workdir, tools, emulator):
    """A folder holding each tool under its own name, as the PATH of a user who installed it."""
    folder = os.path.join(workdir, "tools")
    os.makedirs(folder, exist_ok=True)
    for name, program in tools.items():
        path = os.path.join(folder, name)
        with open(path, "w") as f:
            command = f'"{emulator}" "{program}"' if emulator else f'"{program}"'
            f.write(f'#!/bin/sh\nexec {command} "$@"\n')
        os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR | stat.S_IXGRP | stat.S_IXOTH)
    return folder


def fresh(workdir):
    shutil.rmtree(workdir, ignore_errors=True)
    os.makedirs(workdir)


def env_with_path(folder):
    env = dict(os.environ)
    env["PATH"] = folder + os.pathsep + env.get("PATH", "")
    return env


def bash(script, cwd, env):
    return subprocess.run(["bash", "-e", "-c", script], cwd=cwd, env=env, capture_output=True, text=True,
                          errors="replace")


def parse_tools(pairs):
    tools = {}
    for pair in pairs or []:
        name, _, program = pair.partition("=")
        tools[name] = program
    return tools


def run_gates(args):
    """Each gate, as a CI step run by bash -e, passes and fails the tables it should."""
    fresh(args.workdir)
    env = env_with_path(tool_folder(args.workdir, parse_tools(args.tool), args.emulator))
    expected = {"gate-errors": {"clean": True, "warnings": True, "errors": False},
                "gate-warnings": {"clean": True, "warnings": False, "errors": False}}
    problems = []
    for gate, outcomes in expected.items():
        step = snippet(args.readme, gate)
        for table, passes in outcomes.items():
            cwd = os.path.join(args.workdir, f"{gate}-{table}")
            os.makedirs(cwd)
            shutil.copy(os.path.join(args.tables, f"{table}.json"), os.path.join(cwd, "ZelkActionTable.json"))
            # The step goes on after the gate only when the gate lets the table through.
            result = bash(step + "\necho after the gate\n", cwd, env)
            went_on = result.returncode == 0 and result.stdout.endswith("after the gate\n")
            if went_on != passes:
                problems.append(f"{gate} on the {table} table: exit {result.returncode}, expected it to "
                                f"{'pass' if passes else 'fail'}\n{step}\n{result.stdout}{result.stderr}")
    if problems:
        fail("\n".join(problems))
    print("both gates pass and fail as the README says")


def run_console(args):
    """Each "$ command" of the block prints exactly the lines under it (standard output)."""
    fresh(args.workdir)
    env = env_with_path(tool_folder(args.workdir, parse_tools(args.tool), args.emulator))
    for pair in args.file or []:
        name, _, source = pair.partition("=")
        shutil.copy(source, os.path.join(args.workdir, name))
    commands = []
    for line in snippet(args.readme, args.name).splitlines():
        if line.startswith("$ "):
            commands.append([line[2:], ""])
        elif commands:
            commands[-1][1] += line + "\n"
        else:
            fail(f"{args.name}: output before the first command: {line}")
    if not commands:
        fail(f"{args.name}: no command")
    for command, expected in commands:
        result = bash(command, args.workdir, env)
        output = result.stdout.replace("\r\n", "\n")
        if output != expected:
            fail(f"$ {command}\nprinted (exit {result.returncode}):\n{output}{result.stderr}\nthe README shows:\n{expected}")
    print(f"{len(commands)} commands print what the README shows")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--readme", required=True)
    parser.add_argument("--workdir", required=True)
    parser.add_argument("--emulator", default="")
    parser.add_argument("--tool", action="append", help="NAME=PROGRAM, put on PATH as NAME")
    sub = parser.add_subparsers(dest="command", required=True)
    gates = sub.add_parser("gates")
    gates.add_argument("--tables", required=True)
    console = sub.add_parser("console")
    console.add_argument("--name", required=True)
    console.add_argument("--file", action="append", help="NAME=SOURCE, copied into the working folder")
    args = parser.parse_args()
    {"gates": run_gates, "console": run_console}[args.command](args)


if __name__ == "__main__":
    main()
