       01 A PIC X(2.
       01 B PIC 9(3)).
       01 C PIC XQ9.
       01 D PIC (3)X.
