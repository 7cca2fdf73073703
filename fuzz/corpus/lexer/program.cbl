0000100 IDENTIFICATION DIVISION.                                         SEED0000
000200 PROGRAM-ID. SEED1.                                               SEED0001
000300 AUTHOR. A. O'NEIL.                                               SEED0002
000400 DATA DIVISION.                                                   SEED0003
000500 WORKING-STORAGE SECTION.                                         SEED0004
000600 01  WS-A PIC S9(7)V99 COMP-3 VALUE +0.                           SEED0005
000700 01  WS-B PIC ZZ,ZZ9.99- VALUE ZERO.                              SEED0006
000800 01  WS-C PIC X(60) VALUE 'A LITERAL THAT IS CONTINUED ON THE NEXT LINE OFSEED0007
000900-    'THE PROGRAM'.                                               SEED0008
001000 PROCEDURE DIVISION.                                              SEED0009
001100 0100-INIT.                                                       SEED0010
001200* a comment                                                       SEED0011
001300D    DISPLAY WS-A.                                                SEED0012
001400     MOVE 3.14 TO WS-A. OPEN I-O F1.                              SEED0013
001500     EXEC SQL SELECT A INTO :WS-A FROM T                          SEED0014
001600     END-EXEC.                                                    SEED0015
001700     COPY X REPLACING ==:T:== BY ==WS==.                          SEED0016
001800     GOBACK.                                                      SEED0017
