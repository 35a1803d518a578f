// Keeps the resource library non-empty until the first table is added.
