"""The main window as a screen reader meets it, read through AT-SPI.

Started by run-atspi.sh inside a session with the accessibility bus, a
display and a window manager: check_atspi.py PROGRAM WORKFOLDER. Reelshelf
runs twice with a HOME of its own: first never started before and without
watch folders, then on a catalogued folder of three clips. Keys are typed
with xdotool as a person types them; what the program tells assistive tools
is read back with pyatspi.
"""
import os
import subprocess
import sys
import time

import pyatspi

PROGRAM, WORK = sys.argv[1], sys.argv[2]
failures = []


def check(ok, what):
    print(("ok    " if ok else "FAIL  ") + what, flush=True)
    if not ok:
        failures.append(what)
    return ok


def wait_for(condition, timeout=10.0):
    """The condition's first true value, polled until the timeout (else None)."""
    end = time.monotonic() + timeout
    while True:
        try:
            value = condition()
        except Exception:  # an object went away while it was read
            value = None
        if value or time.monotonic() > end:
            return value
        time.sleep(0.1)


def walk(obj):
    yield obj
    for child in obj:
        if child is not None:
            yield from walk(child)


def has(obj, state):
    return obj.getState().contains(state)


def focused(app):
    for obj in walk(app):
        if has(obj, pyatspi.STATE_FOCUSED):
            return obj
    return None


def describe(obj):
    if obj is None:
        return "nothing"
    return "%s %r%s" % (obj.getRoleName(), obj.name, "" if has(obj, pyatspi.STATE_SHOWING) else " (not on screen)")


def key(*keys):
    subprocess.run(["xdotool", "key", "--delay", "80"] + list(keys), check=True)


def type_text(text):
    subprocess.run(["xdotool", "type", "--delay", "40", text], check=True)


class Program:
    """Reelshelf on the test's display, its standard error kept in a file."""

    def __init__(self, home, args=()):
        self.err_path = os.path.join(WORK, "stderr-%d.txt" % time.monotonic_ns())
        env = dict(os.environ, HOME=home, LANG="C.UTF-8", LC_ALL="C.UTF-8")
        with open(self.err_path, "w") as err:
            self.proc = subprocess.Popen([PROGRAM] + list(args), env=env, stdout=err, stderr=err)
        self.app = wait_for(self.find_app, 30)
        self.frame = None
        if self.app:
            self.frame = wait_for(lambda: next((f for f in self.app if f is not None and
                                                f.getRole() == pyatspi.ROLE_FRAME and
                                                has(f, pyatspi.STATE_SHOWING)), None), 20)

    def find_app(self):
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.get_process_id() == self.proc.pid:
                return app
        return None

    def toolkit_complaints(self):
        with open(self.err_path, errors="replace") as err:
            return [line.strip() for line in err if "Gtk-CRITICAL" in line or "Gtk-WARNING" in line]

    def stop(self):
        self.proc.terminate()
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


def make_home(name):
    home = os.path.join(WORK, name)
    os.makedirs(home)
    return home


def first_start():
    """Never started before, no watch folder, no folder argument."""
    program = Program(make_home("fresh"))
    if check(program.frame is not None, "a first start opens the window (AT-SPI sees it)"):
        # The toolkit's complaints came while the window manager framed the window.
        time.sleep(2)
        complaints = program.toolkit_complaints()
        check(not complaints, "a first start prints no Gtk-CRITICAL or Gtk-WARNING: %s" % complaints)
    program.stop()


def seed_catalogue():
    home = make_home("seeded")
    movies = os.path.join(home, "movies")
    os.makedirs(movies)
    for i, seconds in enumerate((2, 3, 4), start=1):
        subprocess.run(["ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i",
                        "testsrc=duration=%d:size=160x120:rate=10" % seconds, "-c:v", "mpeg4",
                        os.path.join(movies, "clip%d.avi" % i)], check=True)
    env = dict(os.environ, HOME=home)
    for args in (["--add-watch", movies], ["--update"]):
        subprocess.run([PROGRAM] + args, env=env, check=True, stdout=subprocess.DEVNULL)
    return home, movies


def catalogued_folder():
    home, movies = seed_catalogue()
    program = Program(home)
    if not check(program.frame is not None, "the window opens on the catalogued folder"):
        program.stop()
        return
    app = program.app
    find = lambda role: [o for o in walk(app) if o.getRole() == role and has(o, pyatspi.STATE_SHOWING)]

    # Every control a person can reach has a name a screen reader says.
    controls = [o for o in walk(app)
                if has(o, pyatspi.STATE_SHOWING) and has(o, pyatspi.STATE_FOCUSABLE)
                and o.getRole() in (pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_SPIN_BUTTON, pyatspi.ROLE_TEXT)]
    check(len(find(pyatspi.ROLE_PUSH_BUTTON)) >= 7, "the buttons are there")
    unnamed = [describe(o) + " " + repr(o.description) for o in controls if not o.name]
    check(not unnamed, "every button, text box and the score have an accessible name: unnamed %s" % unnamed)

    spins = find(pyatspi.ROLE_SPIN_BUTTON)
    if not check(len(spins) == 1, "one score spin button"):
        program.stop()
        return
    spin = spins[0].queryValue()
    check((spin.minimumValue, spin.maximumValue) == (0, 4), "the score's range is 0 to 4: %s to %s"
          % (spin.minimumValue, spin.maximumValue))

    # The start puts the keyboard on the movie list.
    start = wait_for(lambda: focused(app))
    check(start is not None and has(start, pyatspi.STATE_SHOWING),
          "the start puts the focus on a control on screen: %s" % describe(start))
    movie_list = start
    key("Down")
    row = wait_for(lambda: "clip" in movie_list.name and movie_list.name)
    check(bool(row) and "length 00:00:0" in row and "score 0 of 4" in row,
          "Down on the list: the list reads its selected row: %r" % movie_list.name)
    chosen = (row or "").split(",")[0]

    # The details of the row: readable and copyable, not editable.
    details = [o for o in find(pyatspi.ROLE_TEXT) if has(o, pyatspi.STATE_MULTI_LINE)]
    if check(len(details) == 1, "one details box"):
        text = details[0].queryText()
        shown = wait_for(lambda: chosen and chosen in text.getText(0, -1) and text.getText(0, -1))
        check(bool(shown) and movies in shown, "the details box reads the row's details: %r" % shown)
        check(not has(details[0], pyatspi.STATE_EDITABLE), "the details box is read-only")
        check(has(details[0], pyatspi.STATE_FOCUSABLE), "the details box still takes the focus (to select and copy)")

    # Tab leads from the list to the score; the arrows change the score one by
    # one, and the spin button reads it.
    key("Tab")
    on_spin = wait_for(lambda: focused(app) == spins[0])
    check(bool(on_spin), "Tab from the list goes to the score: %s" % describe(focused(app)))
    key("Up", "Up", "Up")
    check(wait_for(lambda: spin.currentValue == 3), "Up three times: score 3 (the spin reads %s)" % spin.currentValue)
    check(wait_for(lambda: "score 3 of 4" in movie_list.name), "the list's row says score 3: %r" % movie_list.name)
    check(focused(app) == spins[0], "the focus stays on the score: %s" % describe(focused(app)))
    key("Down")
    check(wait_for(lambda: spin.currentValue == 2), "Down: score 2 (the spin reads %s)" % spin.currentValue)
    check(focused(app) == spins[0], "the focus stays on the score: %s" % describe(focused(app)))
    # A screen reader may set the value itself.
    spin.currentValue = 4
    check(wait_for(lambda: "score 4 of 4" in movie_list.name), "a value set through AT-SPI is the score: %r"
          % movie_list.name)

    # Enter in the comment stores it; the focus stays in the box.
    key("Tab")
    comment = wait_for(lambda: focused(app))
    check(comment is not None and comment.getRole() == pyatspi.ROLE_TEXT and has(comment, pyatspi.STATE_EDITABLE),
          "Tab from the score goes to the comment: %s" % describe(comment))
    type_text("seen twice")
    key("Return")
    check(wait_for(lambda: "comment: seen twice" in movie_list.name), "Enter stores the comment: %r"
          % movie_list.name)
    time.sleep(0.5)
    check(focused(app) == comment, "after Enter the focus stays in the comment: %s" % describe(focused(app)))

    # Enter in the filter lists the matching movies; the focus stays in the filter.
    key("ctrl+f")
    search = wait_for(lambda: (lambda f: f if f is not None and f.getRole() == pyatspi.ROLE_TEXT
                               and f != comment else None)(focused(app)))
    check(search is not None, "Ctrl+F goes to the filter: %s" % describe(focused(app)))
    type_text(chosen.replace(".avi", ""))
    key("Return")
    check(wait_for(lambda: any("1 movie" in o.name for o in find(pyatspi.ROLE_LABEL))), "the filter lists one movie")
    time.sleep(0.5)
    check(search is not None and focused(app) == search,
          "after Enter the focus stays in the filter: %s" % describe(focused(app)))

    # A round of Tab: every stop is on screen, and it passes the tree, the
    # list and the score.
    stops = []
    for _ in range(25):
        key("Tab")
        time.sleep(0.25)
        now = focused(app)
        if now is not None:
            stops.append(now)
    hidden = [describe(o) for o in stops if not has(o, pyatspi.STATE_SHOWING)]
    check(not hidden, "no Tab stop lies off screen: %s" % hidden)
    check(movie_list in stops and spins[0] in stops, "Tab reaches the list and the score")
    tree = [o for o in stops if o.description == movies]
    check(bool(tree) and tree[0].name == "movies",
          "Tab reaches the tree, which reads its selected folder: %s" % [(describe(o), o.description) for o in stops])

    complaints = program.toolkit_complaints()
    check(not complaints, "no Gtk-CRITICAL or Gtk-WARNING: %s" % complaints)
    program.stop()


first_start()
catalogued_folder()
if failures:
    print("%d check(s) failed" % len(failures))
    sys.exit(1)
print("all checks passed")
