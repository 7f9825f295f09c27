// Filled in as the review window is built.
