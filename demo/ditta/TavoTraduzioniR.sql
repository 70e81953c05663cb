-- Their English (2) and German (3) translations.
INSERT INTO TavoTraduzioniR (KTesta, IdLingua, TestoTradotto) VALUES (1, 2, 'Save');
INSERT INTO TavoTraduzioniR (KTesta, IdLingua, TestoTradotto) VALUES (1, 3, 'Speichern');
INSERT INTO TavoTraduzioniR (KTesta, IdLingua, TestoTradotto) VALUES (2, 2, 'Exit');
INSERT INTO TavoTraduzioniR (KTesta, IdLingua, TestoTradotto) VALUES (2, 3, 'Beenden');
INSERT INTO TavoTraduzioniR (KTesta, IdLingua, TestoTradotto) VALUES (3, 2, 'Confirm generation?');
INSERT INTO TavoTraduzioniR (KTesta, IdLingua, TestoTradotto) VALUES (3, 3, 'Erzeugung bestätigen?');
