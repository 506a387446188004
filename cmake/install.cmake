# Installation rules and package files (filled in with the tool).
