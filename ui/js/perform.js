// Performance input: keyboard, wheels, computer keys and macro pads.
