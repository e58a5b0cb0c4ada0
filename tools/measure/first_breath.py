#!/usr/bin/env python3
"""The first breath of a prompt: from the end of its countdown to the first frame that draws the orb.

For each orb (the flat one and the 3D one), full screen, it starts the test build of the program
(its control channel, tests/system/control_plugin.hpp) under openbox on an Xvfb of its own at
1920 x 1080, on a private bus in a temporary home, pinned with taskset to --cores (two cores),
quiet or with a busy loop on each of those cores beside it (--load N: N loops a core). It starts
a prompt by a link (Box Breath, one round, a 3 s countdown), which is the first prompt after that
start, then closes it; once the pages were made again in a new web process, a second one. Each run
has a shader cache of its own, empty at its start, as a new user's is (and anyone's after an
update of the graphics drivers): the software renderer builds the 3D orb's shaders from nothing
for the first prompt and finds them in the cache for the second (--shader-cache none: no cache,
every web process builds them; user: the user's cache, where an earlier run left them). Before
each link it puts a recorder into the prompt's page that notes, at every animation frame, what the
page shows (the countdown's number, the instruction, the orb's count, which orb is there) and
times the page's WebGL calls.
For each prompt it prints:
  - gap: from the countdown's end to the first drawn frame of the orb: the frame after the one in
    which the orb was first drawn (the 3D orb's first draw into the canvas on the page, the flat
    orb's first frame in the page), since a frame's callbacks run only once the frame before has
    been drawn. The countdown's end is worked out from when its number first read 1 and 0, which
    it does from a whole second on, so it is late by at most a frame;
  - counts: the orb's counts from that first drawn frame to the hold (54321 for a 4 s breath in
    shown whole), and inhale shown: how long the breath in was on screen from it (4 s and a frame
    or two when none of it was lost);
  - longest frame: the longest wait for a frame from the countdown's end to that frame, drawn
    frame: how long the orb's first frame took, and longest in breath: the longest wait for a
    frame from it to the hold;
  - first number: how long the countdown's first number showed, which it does at the countdown's
    first instant only: until its first frame has been drawn (and the 3D orb's shaders built,
    where they are built ahead), and a frame more;
  - for the 3D orb, ms spent in the page's WebGL calls: getting the context, the shaders' compile
    and link (with their status reads), all draw calls, and the wait for the draw made ahead.
Run it through scripts/measure --first-breath [N] (N runs of each case, 3 by default).
"""
import argparse
import json
import os
import subprocess
import sys
import time
import urllib.parse

sys.dont_write_bytecode = True  # nothing is written beside the tools
import first_show  # noqa: E402
import startup_memory  # noqa: E402

FLAT = {"FlatOrbVisualization": {"orb_animation_mode": "Default", "orb_unevenness": 0}}
ORB_3D = {"Orb3DVisualization": {}}
ORBS = {"flat": FLAT, "3d": ORB_3D}
COUNTDOWN_S = 3
INHALE_S = 4
LINK = "tolviapp-io://start-breathing?pattern=" + urllib.parse.quote(
    json.dumps({"Static": {"preset_id": 2, "countdown_seconds": float(COUNTDOWN_S), "rounds": 1}},
               separators=(",", ":")), safe="")
SETTINGS = {
    "pattern": {"Static": {"preset_id": 1, "countdown_seconds": 10.0, "rounds": 8}},
    "scheduler": {"interval": {"mode": "fixed", "minutes": 240}},
    "micro_reminders": {"enabled": False, "interval_minutes": 240, "rounds": 4, "preset_id": None},
    "auto_pause": {"enabled": False},
    "completed_onboarding": True,
}

# Notes each frame's time and, where it changed, what the prompt shows; times WebGL's calls.
RECORD = """(() => {
  const record = (window.__tolviFirstBreath = { frames: [], shown: [], gl: {} });
  const timed = (proto, name, key, once) => {
    const original = proto[name];
    proto[name] = function (...args) {
      const begun = performance.now();
      try {
        return original.apply(this, args);
      } finally {
        const took = performance.now() - begun;
        if (once) record.gl[key] ??= [begun, took];
        else record.gl[key] = (record.gl[key] ?? 0) + took;
      }
    };
  };
  timed(HTMLCanvasElement.prototype, "getContext", "context", true);
  const gl = WebGL2RenderingContext.prototype;
  for (const name of ["compileShader", "linkProgram", "getShaderParameter", "getProgramParameter"]) timed(gl, name, "build", false);
  timed(gl, "finish", "ahead", true);
  timed(gl, "drawArrays", "draw calls", false);
  const drawArrays = gl.drawArrays;  // the timed one
  gl.drawArrays = function (...args) {
    // A draw into the canvas on the page; one made ahead draws off it.
    if (this.canvas.isConnected) record.gl.draw ??= performance.now();
    return drawArrays.apply(this, args);
  };
  const text = (id) => {
    const found = document.querySelectorAll(`[data-testid="${id}"]`);
    return found.length ? found[found.length - 1].innerText : "";
  };
  let last;
  const frame = (time) => {
    record.frames.push(time);
    const orb = document.querySelector(".breathing-orb");
    const kind = orb ? (orb.querySelector("canvas") ? "3d" : "flat") : "";
    const shown = [text("countdown-number"), text("instruction"), text("orb-count"), kind].join("|");
    if (shown !== last) record.shown.push([time, shown]);
    last = shown;
    if (record.frames.length < 50000) requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
  return true;
})()"""
RECORDED = "window.__tolviFirstBreath"
HOLDING = f"{RECORDED} && {RECORDED}.shown.some(([, shown]) => shown.split('|')[1] === 'HOLD') && {RECORDED}"


def first_number(shown):
    """How long the countdown's first number was on the page."""
    start = next(time for time, fields in shown if fields[0] == str(COUNTDOWN_S))
    return next(time for time, fields in shown if time > start and fields[0] != str(COUNTDOWN_S)) - start


def analyse(record):
    """The figures of one prompt from its page's record."""
    frames = record["frames"]
    shown = [(time, text.split("|")) for time, text in record["shown"]]

    def first(test):
        return next((time for time, fields in shown if test(fields)), None)

    ones = first(lambda f: f[0] == "1")
    zeros = first(lambda f: f[0] == "0")
    # It reads 1 from a second after its start on, and 0 from two seconds on.
    ends = [t for t in (ones and ones + (COUNTDOWN_S - 1) * 1000, zeros and zeros + (COUNTDOWN_S - 2) * 1000) if t]
    if not ends:
        raise RuntimeError(f"the countdown was not seen: {record['shown'][:20]}")
    countdown_end = min(ends)
    drew = record["gl"].get("draw") or first(lambda f: f[3] == "flat")
    drawn = next(time for time in frames if time > drew)
    hold = first(lambda f: f[1] == "HOLD")
    # The counts shown from the first drawn frame to the hold: 5 4 3 2 1 where none was lost.
    seen = [fields[2] for time, fields in shown if time <= drawn][-1:]
    seen += [fields[2] for time, fields in shown if drawn < time < hold]
    counts = [count for i, count in enumerate(seen) if count and (i == 0 or count != seen[i - 1])]
    on_way = [t for t in frames if countdown_end - 100 <= t <= drawn]
    in_breath = [t for t in frames if drawn <= t <= hold]
    longest = max((b - a for a, b in zip(on_way, on_way[1:])), default=0)
    figures = {
        "gap": drawn - countdown_end,
        "counts": "".join(counts),
        "inhale shown": (hold - drawn) if hold else float("nan"),
        "longest frame": longest,
        "longest in breath": max((b - a for a, b in zip(in_breath, in_breath[1:])), default=0),
        # The countdown's first number shows until its clock starts (its first frame drawn, the
        # 3D orb made ready), then for a frame or so.
        "first number": first_number(shown),
        "drawn frame": drawn - max(t for t in frames if t <= drew),
    }
    if "context" in record["gl"]:
        figures["context"] = record["gl"]["context"][1]
        figures["build"] = record["gl"].get("build", 0)
        figures["draw calls"] = record["gl"].get("draw calls", 0)
        if "ahead" in record["gl"]:
            figures["drawn ahead"] = record["gl"]["ahead"][1]
    return figures


def one_prompt(program, first):
    control = program.control
    if not first:
        first_show.renewed(program, program.options.settle)
    control.until("the prompt page", "breathing_prompt", first_show.MOUNTED)
    control.ask("eval", "breathing_prompt", script=RECORD)
    program.hand_over(LINK)
    record = control.until("the hold after the breath in", "breathing_prompt", HOLDING, timeout=120)
    for label in first_show.CONTENT:
        control.ask("eval", label, script=first_show.MARK_PAGE)
    control.ask("eval", "breathing_prompt", script=first_show.CLOSE_PROMPT % "BreathingPrompt")
    return analyse(record)


def one_run(options, display, orb, load):
    settings = dict(SETTINGS, visuals={"fullscreen": True, "visualization": ORBS[orb]})
    loops = []
    with startup_memory.private_session(options.extra_env, settings=json.dumps(settings), display=display) as (env, home):
        # Mesa keeps its shader cache in the home of the user's password entry, not in $HOME; it
        # makes no missing parent of the folder it is given, and then keeps no cache.
        if options.shader_cache != "user":
            env["MESA_SHADER_CACHE_DIR"] = os.path.join(home, ".cache", "mesa_shader_cache")
        if options.shader_cache == "fresh":
            os.makedirs(env["MESA_SHADER_CACHE_DIR"])
        program = None
        try:
            # The program and the web processes it starts keep its cores.
            program = first_show.Program(options, env, home, prefix=("taskset", "-c", options.cores))
            program.pages_loaded()
            time.sleep(options.settle)
            for core in options.cores.split(","):
                for _ in range(load):
                    loops.append(subprocess.Popen(["taskset", "-c", core, "sh", "-c", "while :; do :; done"]))
            figures = [one_prompt(program, first=True), one_prompt(program, first=False)]
        except BaseException:
            if program:
                program.stop(failed=True)
            raise
        finally:
            for loop in loops:
                loop.kill()
                loop.wait()
        program.stop()
    return figures


def shown(value):
    return f"{value:.0f}" if isinstance(value, float) else str(value)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cores", default="6,7", help="the cores the program is pinned to (6,7)")
    parser.add_argument("--load", type=int, action="append", help="busy loops a core beside it (0 and 1)")
    parser.add_argument("--orb", action="append", choices=list(ORBS), help="which orbs (both)")
    parser.add_argument("--shader-cache", choices=("fresh", "none", "user"), default="fresh",
                        help="the software renderer's shader cache: one of each run's own, empty at its start "
                             "(fresh); none, so that every web process builds the shaders; the user's")
    options = first_show.parse_options(parser, "--first-breath", 3)
    loads = options.load or [0, 1]
    orbs = options.orb or list(ORBS)

    results = {}
    load_before = os.getloadavg()
    with first_show.desktop() as name:
        for load in loads:
            for orb in orbs:
                for number in range(options.runs):
                    figures = one_run(options, name, orb, load)
                    results.setdefault((orb, load), []).append(figures)
                    print(f"{orb} orb, {load} loop(s) a core, run {number + 1}: " + "; ".join(
                        f"{which} prompt: " + ", ".join(f"{key} {shown(value)}" for key, value in prompt.items())
                        for which, prompt in zip(("first", "second"), figures)), flush=True)
    print(f"\nms, medians of {options.runs} runs (lowest-highest), full screen, pinned to cores {options.cores}, "
          f"shader cache {options.shader_cache}: from the countdown's end to the orb's first drawn frame (gap), "
          "from there to the hold (breath in shown), the countdown's first number:")
    for (orb, load), runs in results.items():
        for index, which in enumerate(("first prompt", "second prompt")):
            def spread(key):
                return first_show.spread([run[index][key] for run in runs])
            counts = " ".join(run[index]["counts"] for run in runs)
            print(f"  {orb:4} {load} loop(s) a core, {which:13} gap {spread('gap')}  breath in shown "
                  f"{spread('inhale shown')}  first number {spread('first number')}  counts {counts}")
    print(f"load average (1, 5, 15 min) before {' '.join(f'{v:.1f}' for v in load_before)}, "
          f"after {' '.join(f'{v:.1f}' for v in os.getloadavg())}, on {os.cpu_count()} cores")


if __name__ == "__main__":
    main()
