// Placeholder until the window toolkit lands.
