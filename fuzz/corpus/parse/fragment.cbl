2       01  REC.
           05  FLD PIC X(3) VALUE 'ABC'.
           COPY OTHER.
       PROCEDURE DIVISION.
       P1.
           MOVE FLD TO FLD.
       END PROGRAM X.
