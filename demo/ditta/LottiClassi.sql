-- Lot classes: cable reels get "C", the year in two digits, the month and a four-digit yearly number.
INSERT INTO LottiClassi (IdClasseLotto, DsClasseLotto, FlUtilizzo) VALUES ('MT', 'Bobine a metri', 0);
