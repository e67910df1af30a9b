# (filled in by the process layer)
