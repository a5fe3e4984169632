// Replaced by the answer key sources.
