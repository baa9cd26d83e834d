// Pages and controls: the tab bar, pages, sidebar and preset card.
