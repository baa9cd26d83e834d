// Artwork animation: the ribbon, particles and macro figures.
