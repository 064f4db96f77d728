#!/usr/bin/env python3
"""The README's recipes, run as a user runs them.

Each block the README marks with a line "<!-- tested: NAME -->" right above it is taken from the
README as printed (one source: nothing here repeats it) and run; a fragment is completed around
its lines, which stay verbatim. The programs of the build are put on PATH under their own names
(through the emulator in a cross build), as an installed prefix puts them there.
"""
import argparse
import contextlib
import json
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile


def fail(message):
    print(message, file=sys.stderr)
    sys.exit(1)


def documents(readme):
    """The README and the documents of docs/ beside it, whose blocks are run alike."""
    folder = os.path.join(os.path.dirname(os.path.abspath(readme)), "docs")
    extra = sorted(os.path.join(folder, name) for name in os.listdir(folder) if name.endswith(".md")) \
        if os.path.isdir(folder) else []
    return [readme] + extra


def snippet(readme, name):
    """The text of the fenced block right after the marker NAME, without its fences, from the
    README or a document of docs/ (a marker stands once in them all)."""
    text = ""
    for document in documents(readme):
        with open(document, encoding="utf-8") as f:
            text += f.read() + "\n"
    # A block inside a list item is indented as the item is; its lines are taken without that.
    pattern = re.compile(r"^([ \t]*)<!-- tested: " + re.escape(name) + r" -->\n\1```[^\n]*\n(.*?)^\1```$", re.M | re.S)
    found = pattern.findall(text)
    if len(found) != 1:
        fail(f"the README and docs/ have {len(found)} blocks marked '<!-- tested: {name} -->' right above a fenced "
             "block, not one")
    indent, block = found[0]
    return "".join(line[len(indent):] if line.startswith(indent) else line for line in block.splitlines(True))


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
    # The README's example table, as a team copies it, passes both.
    tables = {"clean": os.path.join(args.tables, "clean.json"), "warnings": os.path.join(args.tables, "warnings.json"),
              "errors": os.path.join(args.tables, "errors.json"), "example": os.path.join(args.workdir, "example.json")}
    write(tables["example"], snippet(args.readme, "table-example"))
    expected = {"gate-errors": {"clean": True, "warnings": True, "errors": False, "example": True},
                "gate-warnings": {"clean": True, "warnings": False, "errors": False, "example": True}}
    problems = []
    for gate, outcomes in expected.items():
        step = snippet(args.readme, gate)
        for table, passes in outcomes.items():
            cwd = os.path.join(args.workdir, f"{gate}-{table}")
            os.makedirs(cwd)
            shutil.copy(tables[table], os.path.join(cwd, "ZelkActionTable.json"))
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


def split_scopes(code):
    """A snippet's lines that belong at file scope (preprocessor lines, using-declarations,
    one-line function definitions, class definitions up to their closing "};", static functions
    up to their closing "}") and the statements, which go into main; each line verbatim."""
    top, body = [], []
    closing = None
    for line in code.splitlines():
        if closing:
            top.append(line)
            closing = None if line == closing else closing
        elif re.match(r"(#|using |static .*\{.*\}\s*$)", line):
            top.append(line)
        elif re.match(r"(class|struct) \w+.*\{\s*$", line):
            top.append(line)
            closing = "};"
        elif re.match(r"static [^;{]*\)\s*$", line):
            top.append(line)
            closing = "}"
        else:
            body.append(line)
    return "\n".join(top) + "\n", "\n".join(body) + "\n"


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


def run_steps(block, cwd, env, what):
    """Runs a README block of shell lines as one CI step (bash -e); fails with its output."""
    result = bash(block, cwd, env)
    if result.returncode != 0:
        fail(f"{what}: exit {result.returncode}\n{block}\n{result.stdout}{result.stderr}")
    return result.stdout.replace("\r\n", "\n")


def cpp_host(readme):
    """The listener, the C++ embedding (with its product information) and the messaging snippet in
    one program."""
    listen_top, listen_body = split_scopes(snippet(readme, "listen-cpp"))
    top, body = split_scopes(snippet(readme, "embed-cpp"))
    messaging_top, messaging_body = split_scopes(snippet(readme, "messaging"))
    return (listen_top + top + messaging_top + """
#include <ZelkClient/StandIns/MessagingServer/MessagingServerStandIn.h>
#include <ZelkClient/StandIns/TrackingServer/TrackingServerStandIn.h>
#include <cstdio>

int main()
{
""" + listen_body + body + """
    // What the host's first actions gave the server.
    std::fputs(zelk::standins::TrackingServerStandIn::Transcript().c_str(), stdout);

    // The messaging server is the machine's; here, its stand-in.
    zelk::standins::MessagingServerStandIn::Register();
""" + messaging_body + """
    if (sent) std::puts("messaging: sent");
    return 0;
}
""")


def c_host(readme):
    listen_top, listen_body = split_scopes(snippet(readme, "listen-c"))
    top, body = split_scopes(snippet(readme, "embed-c"))
    return (listen_top + top + """
#include <stdio.h>
#include <stdlib.h>

int main(void)
{
""" + listen_body + body + """
    {
        size_t size = ZelkTrackingStandIn_Transcript(NULL, 0);
        char* transcript = (char*)malloc(size);
        if (!transcript || ZelkTrackingStandIn_Transcript(transcript, size) != size) return 1;
        fputs(transcript, stdout);
        free(transcript);
    }
    return 0;
}
""")


def expand(pattern):
    """Every name a listing line stands for: each {a,b,...} group in turn, an empty member too."""
    match = re.search(r"\{([^{}]*)\}", pattern)
    if not match:
        return [pattern]
    names = []
    for member in match.group(1).split(","):
        names += expand(pattern[:match.start()] + member + pattern[match.end():])
    return names


@contextlib.contextmanager
def clone_top(links):
    """A folder laid out as the top of a clone, each of links ({where: target}) a link there to
    the folder the README names so (the build as build/plain, ...). It lies outside the build,
    which so holds no link back into itself (a walk that follows links would never end), and is
    removed afterwards."""
    with tempfile.TemporaryDirectory(prefix="zelk-readme-clone-") as top:
        for where, target in links.items():
            os.makedirs(os.path.dirname(os.path.join(top, where)), exist_ok=True)
            os.symlink(target, os.path.join(top, where))
        yield top


def install(args, platform, workdir):
    """Installs the build with the README's own line, from a folder where the build lies where the
    README says it does; returns the prefix."""
    prefix = os.path.join(workdir, "prefix")
    where = {"linux": "build/plain", "windows": "build/windows/project"}[platform]
    with clone_top({where: args.build}) as clone:
        run_steps(snippet(args.readme, f"install-{platform}"), clone, dict(os.environ, PREFIX=prefix), "the install")
    return prefix


def platform_of(args):
    return "windows" if args.emulator else "linux"


def run_packaging(args):
    """What the install puts in the prefix is exactly the README's listing, and the library needs
    at run time what the README says."""
    fresh(args.workdir)
    platform = platform_of(args)
    prefix = install(args, platform, args.workdir)
    installed = set()
    for folder, _, files in os.walk(prefix):
        for name in files:
            installed.add(os.path.relpath(os.path.join(folder, name), prefix).replace(os.sep, "/"))
    listed = []
    for line in snippet(args.readme, f"installed-{platform}").splitlines():
        listed += expand(line.strip())
    missing = []
    for name in listed:
        pattern = re.compile(re.escape(name).replace(re.escape("<config>"), "[a-z]+") + "$")
        found = [f for f in installed if pattern.match(f)]
        if not found:
            missing.append(name)
        installed -= set(found)
    problems = []
    if missing:
        problems.append("listed in the README, not installed:\n  " + "\n  ".join(sorted(missing)))
    if installed:
        problems.append("installed, not listed in the README:\n  " + "\n  ".join(sorted(installed)))

    library = {"linux": "lib/libZelkClient.so", "windows": "bin/ZelkClient.dll"}[platform]
    dump = subprocess.run([args.objdump, "-p", os.path.join(prefix, library)], capture_output=True, text=True, check=True)
    needed = set(re.findall(r"^\s*(?:NEEDED|DLL Name:)\s+(\S+)", dump.stdout, re.M))
    # The C and C++ runtimes of Linux (and the sanitizers' in their builds), and the system's own DLLs.
    system = re.compile(r"(libc|libm|libgcc_s|libstdc\+\+|libasan|libubsan|libtsan)\.so\.\d+$|ld-linux.*|(?i:kernel32|msvcrt|ole32|oleaut32|user32|advapi32)\.dll$")
    needed = {n for n in needed if not system.match(n)}
    said = set(snippet(args.readme, f"needed-{platform}").split())
    if needed != said:
        problems.append(f"{library} needs {sorted(needed)}, the README says {sorted(said)}")
    if problems:
        fail("\n".join(problems))
    print(f"the prefix holds what the README lists ({len(listed)} files)")


def expect_session(output, what, actions, listened=True):
    """The first actions reached the recording tracking server, and (where the host sets the
    README's listener) the listener heard the call made before Start."""
    for name, code in actions:
        pattern = r'LogEvent\("' + name + r'", "\{[^\n]*\\"fncode\\":' + str(code)
        if not re.search(pattern, output):
            fail(f"{what}: the tracking server did not receive {pattern}:\n{output}")
    if listened and not re.search(r"^zelk: call 3 not done, reason 0\b", output, re.M):
        fail(f"{what}: the listener did not tell of the data logged before Start:\n{output}")


def run_consumers(args):
    """Hosts built against the installed prefix as the README says, each logging its first
    actions into the recording tracking server."""
    fresh(args.workdir)
    platform = platform_of(args)
    prefix = install(args, platform, args.workdir)
    tools = {"wine64": args.emulator} if args.emulator else {}
    env = env_with_path(tool_folder(args.workdir, tools, ""))
    env["PREFIX"] = prefix
    # The actions each snippet logs.
    hosts = [("C++", "app.cpp", cpp_host(args.readme), "CXX", [("Open", 1001), ("Save", 1002)]),
             ("C", "app.c", c_host(args.readme), "C", [("Open", 1001)])]
    for language, source, code, cmake_language, actions in hosts:
        project = os.path.join(args.workdir, cmake_language.lower())
        standard = "set(CMAKE_C_STANDARD 99)\nset(CMAKE_C_STANDARD_REQUIRED ON)\nset(CMAKE_C_EXTENSIONS OFF)\n"
        write(os.path.join(project, "CMakeLists.txt"),
              f"cmake_minimum_required(VERSION 3.23)\nproject(host LANGUAGES {cmake_language})\n"
              + (standard if cmake_language == "C" else "")
              + f"add_executable(app {source})\n" + snippet(args.readme, "cmake-consumer")
              # The messaging snippet's server, which the README leaves to the host's machine.
              + ("target_link_libraries(app PRIVATE ZelkClient::MessagingServerStandIn)\n" if cmake_language == "CXX" else "")
              + (snippet(args.readme, "cmake-table-test") if cmake_language == "CXX" else ""))
        shutil.copy(args.table, os.path.join(project, "ZelkActionTable.json"))
        write(os.path.join(project, source), code)
        run_steps(snippet(args.readme, f"build-{platform}"), project, env, f"the {language} host's build")
        shutil.copy(args.table, os.path.join(project, "build", "ZelkActionTable.json"))
        output = run_steps(snippet(args.readme, f"run-{platform}"), project, env, f"the {language} host")
        expect_session(output, f"the {language} host", actions)
        if cmake_language == "CXX" and "messaging: sent" not in output:
            fail(f"the messaging snippet did not send:\n{output}")
        if cmake_language == "CXX":
            # The imported zelk-table as the host's test (in the cross build under the emulator the
            # toolchain file names): it passes the table, and fails a broken one.
            for table, passes in ((args.table, True), (os.path.join(os.path.dirname(__file__), "tables", "errors.json"), False)):
                shutil.copy(table, os.path.join(project, "ZelkActionTable.json"))
                result = subprocess.run(["ctest", "--test-dir", "build", "--output-on-failure"], cwd=project, env=env,
                                        capture_output=True, text=True, errors="replace")
                if (result.returncode == 0) != passes:
                    fail(f"the host's action-table test on {table}: exit {result.returncode}\n{result.stdout}{result.stderr}")
        print(f"the {language} host logged its first actions")

    if platform == "linux":
        # Without CMake: pkg-config, C++ with the build's compiler, C with gcc and with clang in C99.
        hosts = [("C++", compiler, "CXX", "host.cpp", cpp_host(args.readme), [("Open", 1001), ("Save", 1002)])
                 for compiler in args.cxx]
        hosts += [("C", compiler, "CC", "host.c", c_host(args.readme), [("Open", 1001)]) for compiler in args.cc]
        for language, compiler, variable, source, code, actions in hosts:
            folder = os.path.join(args.workdir, "pkg-config-" + os.path.basename(compiler))
            write(os.path.join(folder, source), code)
            shutil.copy(args.table, os.path.join(folder, "ZelkActionTable.json"))
            recipe = {"CXX": "cpp-pkg-config", "CC": "c-pkg-config"}[variable]
            output = run_steps(snippet(args.readme, recipe), folder, dict(env, **{variable: compiler}),
                               f"the {language} host with {compiler}")
            expect_session(output, f"the {language} host built with {compiler}", actions)
            print(f"the {language} host built with {compiler} through pkg-config logged its first actions")

        # Python through ctypes: a whole session, the status query and the fault report included.
        folder = os.path.join(args.workdir, "python")
        write(os.path.join(folder, "host.py"), snippet(args.readme, "python-host"))
        shutil.copy(args.table, os.path.join(folder, "ZelkActionTable.json"))
        output = run_steps(snippet(args.readme, "python-run"), folder, env, "the Python host")
        expect_session(output, "the Python host", [("Open", 1001), ("Save", 1002)], listened=False)
        for part in ('\\"rooms\\":4', '\\"query\\":{\\"file\\":\\"house.plan\\"}', " ReportFault(", "stopped\n"):
            if part not in output:
                fail(f"the Python host: no {part} in what it printed:\n{output}")
        print("the Python host played a whole session")

        # zelk-host from the prefix, with the example session and table installed as data.
        output = run_steps(snippet(args.readme, "zelk-host-installed"), args.workdir, env, "the installed zelk-host")
        if '"call":"LogEvent"' not in output:
            fail(f"the installed zelk-host sent no event:\n{output}")
        print("the installed zelk-host played the example session")


def run_quick_install(args):
    """The README's build and install of the library alone, from a clone's top folder (the source
    as it is, without its build folders), into a prefix that then holds the package."""
    fresh(args.workdir)
    clone = os.path.join(args.workdir, "clone")
    os.makedirs(clone)
    for entry in os.listdir(args.source):
        if entry == "build" or entry.startswith("build-") or entry == ".git":
            continue
        os.symlink(os.path.join(args.source, entry), os.path.join(clone, entry))
    prefix = os.path.join(args.workdir, "prefix")
    env = dict(os.environ, PREFIX=prefix, CMAKE_BUILD_PARALLEL_LEVEL=str(os.cpu_count() or 1))
    run_steps(snippet(args.readme, "quick-install"), clone, env, "the build and install of the library alone")
    for needed in ["lib/cmake/ZelkClient/ZelkClientConfig.cmake", "bin/zelk-host", "bin/zelk-table"]:
        if not os.path.exists(os.path.join(prefix, needed)):
            fail(f"the install of the library alone holds no {needed}")
    print("the library alone builds and installs as the README says")


def run_commands(args):
    """Each line of the block, run from a clone's top folder with the build where the README says,
    plays every line of its script (exit 0) and prints; with --json, one JSON object a line."""
    fresh(args.workdir)
    lines = [line for line in snippet(args.readme, args.name).splitlines() if line.strip()]
    with clone_top({args.build_as: args.build, "examples": os.path.join(args.source, "examples")}) as clone:
        for command in lines:
            result = bash(command, clone, dict(os.environ))
            if result.returncode != 0 or not result.stdout:
                fail(f"$ {command}\nexit {result.returncode}\n{result.stdout}{result.stderr}")
            if " --json" in command:
                for line in result.stdout.splitlines():
                    try:
                        if not isinstance(json.loads(line), dict):
                            raise ValueError("not an object")
                    except ValueError as error:
                        fail(f"$ {command}\nprinted a line that is not one JSON object ({error}): {line}")
    print(f"{len(lines)} commands ran as the README shows them")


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
    packaging = sub.add_parser("packaging")
    packaging.add_argument("--build", required=True)
    packaging.add_argument("--objdump", required=True)
    consumers = sub.add_parser("consumers")
    consumers.add_argument("--build", required=True)
    consumers.add_argument("--table", required=True)
    consumers.add_argument("--cc", action="append", default=[], help="a C compiler for the pkg-config recipe")
    consumers.add_argument("--cxx", action="append", default=[], help="a C++ compiler for the pkg-config recipe")
    commands = sub.add_parser("commands")
    commands.add_argument("--name", required=True)
    commands.add_argument("--build", required=True)
    commands.add_argument("--build-as", required=True, help="where the README has the build, e.g. build/plain")
    commands.add_argument("--source", required=True)
    quick = sub.add_parser("quick-install")
    quick.add_argument("--source", required=True)
    args = parser.parse_args()
    {"gates": run_gates, "console": run_console, "packaging": run_packaging, "consumers": run_consumers,
     "commands": run_commands, "quick-install": run_quick_install}[
        args.command](args)


if __name__ == "__main__":
    main()
