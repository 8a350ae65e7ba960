#!/usr/bin/env python3
"""A clipboard-manager stand-in: owns CLIPBOARD_MANAGER and answers SAVE_TARGETS
by copying the clipboard's image/png from its owner, as a desktop's clipboard
manager does when a program quits. Writes the copied bytes to OUT_FILE and
exits. Usage: clipboard_manager.py OUT_FILE (prints "ready" once it owns the
selection)."""
import sys

from Xlib import X, Xatom, display
from Xlib.protocol import event

out_path = sys.argv[1]
d = display.Display()
w = d.screen().root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)
atom = lambda name: d.intern_atom(name)
MANAGER, SAVE, CLIPBOARD, PNG, PROP = (atom("CLIPBOARD_MANAGER"), atom("SAVE_TARGETS"), atom("CLIPBOARD"),
                                       atom("image/png"), atom("TAVIMOR_E2E_COPY"))
w.set_selection_owner(MANAGER, X.CurrentTime)
d.flush()
print("ready", flush=True)

while True:
    e = d.next_event()
    if e.type != X.SelectionRequest or e.selection != MANAGER:
        continue
    reply_property = X.NONE
    if e.target == SAVE:
        w.convert_selection(CLIPBOARD, PNG, PROP, X.CurrentTime)
        d.flush()
        while True:
            n = d.next_event()
            if n.type == X.SelectionNotify and n.selection == CLIPBOARD:
                break
        if n.property != X.NONE:
            data = w.get_full_property(PROP, X.AnyPropertyType, sizehint=1 << 24)
            if data is not None:
                with open(out_path, "wb") as f:
                    f.write(bytes(data.value))
                reply_property = e.property
    e.requestor.send_event(event.SelectionNotify(time=e.time, requestor=e.requestor, selection=e.selection,
                                                 target=e.target, property=reply_property))
    d.flush()
    if e.target == SAVE:
        break
