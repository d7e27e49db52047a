"""Running work on a thread with a small stack, where a walk that recursed per level of nesting
would overflow long before the nesting ends."""

import threading

SMALL_STACK = 256 * 1024


def on_small_stack(work):
    """Runs work() on a thread with a small stack and returns its result (or raises its error)."""
    outcome = {}

    def body():
        try:
            outcome["value"] = work()
        except BaseException as error:  # handed to the caller's thread
            outcome["error"] = error

    previous = threading.stack_size(SMALL_STACK)
    try:
        thread = threading.Thread(target=body)
        thread.start()
    finally:
        threading.stack_size(previous)
    thread.join()
    if "error" in outcome:
        raise outcome["error"]
    return outcome["value"]
