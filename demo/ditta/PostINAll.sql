-- The attachment of the demo note 4 (only its path is kept).
INSERT INTO PostINAll (KPostIN, KAllegato, Allegato) VALUES (4, 1, '/tmp/Offerta Edilcasa.pdf');
