"""Helpers shared by the scripts that generate resource files at configure time."""
import os


def write_if_changed(path, data):
    """Writes bytes to path, unless the file already holds them, so that nothing is rebuilt needlessly."""
    try:
        with open(path, "rb") as f:
            if f.read() == data:
                return
    except OSError:
        pass
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)
