// Keeps the catalogue library non-empty while it has no other source.
