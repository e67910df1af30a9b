# (filled in by the fs layer)
